// Depth-blur step: thirteen taps of the 2D kernel over the frame, spread by Spread pixels; taps
// stay inside the copied part of the frame texture.
uniform sampler2D Frame;
uniform vec2 FrameScale;
uniform float Spread;
uniform vec4 SampleOffsets[15];
uniform vec4 SampleWeights[15];
varying vec2 frameCoord;

void main() {
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 13; i++) {
        vec2 at = clamp(frameCoord + SampleOffsets[i].xy * Spread * FrameScale, vec2(0.0), FrameScale);
        sum += texture2D(Frame, at).rgb * SampleWeights[i].x;
    }
    gl_FragColor = vec4(sum, 1.0);
}
