// Light sprite: a round glow of the light's colour, hidden where a surface stands nearer than
// the light (the fill's alpha holds surface distances over FarDistance).
uniform sampler2D Depth;
uniform vec3 LightColor;
uniform float LightSize;
uniform float LightMinDistance;
uniform float FarDistance;
varying vec2 screen;
varying vec2 shape;

void main() {
    vec2 d = shape * 2.0 - 1.0;
    float glow = max(0.0, 1.0 - dot(d, d));
    float surface = texture2D(Depth, screen).a * FarDistance;
    float visible = surface + LightSize * 0.5 >= LightMinDistance ? 1.0 : 0.0;
    gl_FragColor = vec4(LightColor * glow * glow * visible, 1.0);
}
