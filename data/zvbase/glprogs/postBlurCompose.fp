// Depth-blur compose: the blurred frame, as opaque as the depth is far from the focus (Focus:
// focus distance, range, strength). Where the fill drew nothing the depth reads 0: that is the
// far distance, so the blur does not stop short at a surface's edge.
uniform sampler2D Blur;
uniform sampler2D Depth;
uniform vec3 Focus;
varying vec2 coord;

void main() {
    float depth = texture2D(Depth, coord).r;
    if (depth <= 0.0) depth = 1.0;
    float amount = clamp(abs(depth - Focus.x) / max(Focus.y, 0.0001), 0.0, 1.0) * Focus.z;
    gl_FragColor = vec4(texture2D(Blur, coord).rgb, amount);
}
