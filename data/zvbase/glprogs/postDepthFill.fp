// Depth-blur fill: the distance in red, clamped to the target's range.
varying float distance01;

void main() {
    gl_FragColor = vec4(clamp(distance01, 0.0, 1.0), 0.0, 0.0, 1.0);
}
