// A fixture for the image manager's suites: the real console variables, a fresh manager per test,
// the test file system and a listener on the back-end hook that keeps every upload's pixels.
#pragma once

#include "renderer/image/ImageManager.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Holds copies of the faces' bytes, four to a pixel, so a test can read them after the upload's
// own buffers are gone.
struct hxCapturedUpload {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> faces;
    // The caller keeps face, x and y in range. In a picture 4 wide, x 1 and y 2 give byte (2 * 4 +
    // 1) * 4 = 36.
    std::array<uint8_t, 4> Pixel(int face, int x, int y) const {
        const uint8_t* p = faces[static_cast<size_t>(face)].data() + (static_cast<size_t>(y) * width + x) * 4u;
        return {p[0], p[1], p[2], p[3]};
    }
};

class ImageManagerFixture : public testing::Test {
protected:
    // Static because the hook is a plain function with no fixture to reach. Keyed by image name: a
    // second upload under one name replaces the first, while uploadCount goes up for both.
    static inline std::map<std::string, hxCapturedUpload>* uploads = nullptr;
    static inline int uploadCount = 0;

    std::unique_ptr<hxImageManagerLocal> manager;
    hxImageManager* savedManager = nullptr;

    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }

    static void Capture(const hxImageUpload& upload) {
        hxCapturedUpload& c = (*uploads)[upload.image->name.Text()];
        c.width = upload.width;
        c.height = upload.height;
        c.faces.clear();
        const size_t bytes = static_cast<size_t>(upload.width) * static_cast<size_t>(upload.height) * 4u;
        for (int i = 0; i < upload.faces; i++) {
            c.faces.emplace_back(upload.pixels[i], upload.pixels[i] + bytes);
        }
        uploadCount++;
    }

    // The map and the hook must be in place before Init, so that uploads made during it are
    // caught; the global imageManager also points at this manager by then.
    void SetUp() override {
        hxLib::cvarService = cvarSystem;
        hxRealCVars::Set("net_serverDedicated", "0");
        TestFileSystem().Clear();
        TestCommon().Clear();
        uploads = new std::map<std::string, hxCapturedUpload>;
        uploadCount = 0;
        r_imageUploadHook = Capture;
        manager = std::make_unique<hxImageManagerLocal>();
        savedManager = imageManager;
        imageManager = manager.get();
        manager->Init();
    }
    // Shutdown runs while the global still points at this manager. The hook goes before the map,
    // since Capture writes through uploads.
    void TearDown() override {
        manager->Shutdown();
        imageManager = savedManager;
        manager.reset();
        r_imageUploadHook = nullptr;
        delete uploads;
        uploads = nullptr;
        TestFileSystem().Clear();
        hxRealCVars::Restart();
    }

    // A name never uploaded adds an empty entry, with width 0 and no faces to read.
    static const hxCapturedUpload& Upload(const std::string& name) { return (*uploads)[name]; }

    // A 32-bit uncompressed TGA, rows stored top first, every pixel the same colour.
    static std::string Tga(int width, int height, uint8_t value = 100) {
        // Sizes are stored low byte first: a width of 300 becomes 44 and 1. The value also fills
        // alpha, so the default 100 is not opaque.
        std::string h(18, '\0');
        h[2] = 2;
        h[12] = static_cast<char>(width & 0xFF);
        h[13] = static_cast<char>(width >> 8);
        h[14] = static_cast<char>(height & 0xFF);
        h[15] = static_cast<char>(height >> 8);
        h[16] = 32;
        h[17] = 0x20;
        return h + std::string(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, static_cast<char>(value));
    }
};
