// md5anim text made by the tests: a clip described in a few fields, written out in the file's
// layout, and the fixture that puts such files into the test file system.
#pragma once

#include "matchmod/anim/AnimManager.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/TestFileSystem.h"

#include <cstdio>
#include <string>
#include <vector>

struct ClipJointText {
    std::string name;
    int parent = -1;
    int bits = 0;
    int first = 0;
    float t[3] = {0, 0, 0};
    float q[3] = {0, 0, 0};
};

struct ClipText {
    int rate = 24;
    int components = 0;
    std::vector<ClipJointText> joints;
    std::vector<std::vector<float>> frames;          // components values each
    std::vector<std::vector<float>> frameBounds;     // six values each; a unit box when missing

    std::string Text() const {
        std::string s = "MD5Version 10\ncommandline \"made by a test\"\n\n";
        s += "numFrames " + std::to_string(frames.size()) + "\n";
        s += "numJoints " + std::to_string(joints.size()) + "\n";
        s += "frameRate " + std::to_string(rate) + "\n";
        s += "numAnimatedComponents " + std::to_string(components) + "\n\nhierarchy {\n";
        for (const ClipJointText& j : joints) {
            s += "\t\"" + j.name + "\" " + std::to_string(j.parent) + " " + std::to_string(j.bits) + " " +
                 std::to_string(j.first) + "\n";
        }
        s += "}\n\nbounds {\n";
        for (size_t f = 0; f < frames.size(); f++) {
            const std::vector<float> b = f < frameBounds.size() ? frameBounds[f] : std::vector<float>{-1, -1, -1, 1, 1, 1};
            s += "\t( " + Num(b[0]) + " " + Num(b[1]) + " " + Num(b[2]) + " ) ( " + Num(b[3]) + " " + Num(b[4]) + " " +
                 Num(b[5]) + " )\n";
        }
        s += "}\n\nbaseframe {\n";
        for (const ClipJointText& j : joints) {
            s += "\t( " + Num(j.t[0]) + " " + Num(j.t[1]) + " " + Num(j.t[2]) + " ) ( " + Num(j.q[0]) + " " + Num(j.q[1]) +
                 " " + Num(j.q[2]) + " )\n";
        }
        s += "}\n";
        for (size_t f = 0; f < frames.size(); f++) {
            s += "\nframe " + std::to_string(f) + " {\n\t";
            for (float v : frames[f]) s += Num(v) + " ";
            s += "\n}\n";
        }
        return s;
    }

    static std::string Num(float v) {
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%.6g", double(v));
        return buf;
    }
};

// A two-joint clip of n frames: the root moves on x (base x 2, frame f at 2 + f) and the child
// turns about z (frame f's z component 0.05 f).
inline ClipText WalkingClip(int numFrames, int rate = 24) {
    ClipText c;
    c.rate = rate;
    c.components = 2;
    c.joints = {{"origin", -1, 1, 0, {2, 0, 0}, {0, 0, 0}}, {"body", 0, 32, 1, {0, 0, 3}, {0, 0, 0}}};
    for (int f = 0; f < numFrames; f++) c.frames.push_back({2.0f + float(f), 0.05f * float(f)});
    return c;
}

class AnimClipFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        TestFileSystem().Clear();
        animationLib.FreeAll();
    }
    void TearDown() override {
        animationLib.FreeAll();
        TestFileSystem().Clear();
        GameFixture::TearDown();
    }
    void Put(const std::string& path, const std::string& text) { TestFileSystem().Put(path, text); }
    static bool HasWarning(const std::string& text) {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
    static int WarningCount(const std::string& text) {
        int n = 0;
        for (const std::string& w : TestCommon().warnings) n += w.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};
