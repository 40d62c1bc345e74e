// Light-sprite fill: the surface's diffuse colour, its distance in alpha.
uniform sampler2D Image;
varying vec2 coord;
varying float distance01;

void main() {
    gl_FragColor = vec4(texture2D(Image, coord).rgb, clamp(distance01, 0.0, 1.0));
}
