// A fresh folder under /tmp for tests that touch OS files; removed with everything in it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

// Makes a uniquely named folder when constructed and deletes the whole tree when destroyed, so its
// lifetime bounds that of the files inside. Names given to the file helpers are joined to that
// folder, whose parent must exist before a file is put there.
class hxTestTempFolder {
public:
    explicit hxTestTempFolder(const char* tag) {
        std::string pattern = std::string("/tmp/orvan-") + tag + "-XXXXXX";
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // string and is stored only afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        folder = pattern;
    }
    ~hxTestTempFolder() {
        // The error_code overload reports file errors without throwing, which would end the
        // program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // A copy would delete the folder while the first object still uses it.
    hxTestTempFolder(const hxTestTempFolder&) = delete;
    hxTestTempFolder& operator=(const hxTestTempFolder&) = delete;

    const std::string& Folder() const { return folder; }
    std::string Path(const char* name) const { return folder + "/" + name; }
    // The file's bytes, "<missing>" when it cannot be opened.
    std::string Contents(const char* name) const {
        std::string out;
        FILE* f = std::fopen(Path(name).c_str(), "rb");
        if (!f) return "<missing>";
        // The int keeps a 0xFF byte distinct from EOF.
        for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
        std::fclose(f);
        return out;
    }
    void Put(const char* name, const std::string& bytes) const {
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        if (!f) throw std::runtime_error("cannot create " + Path(name));
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

private:
    std::string folder;
};
