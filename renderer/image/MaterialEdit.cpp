// The material editor interface's one implementation, over the material's own operations.
#include "renderer/image/MaterialEdit.h"

#include "renderer/image/Image.h"
#include "renderer/image/Material.h"

namespace {

const hxImage* FirstStageImage(const hxMaterial* material) {
    // Tested before GetStage(0), so a null material or one without stages gives null, which both
    // size queries turn into 0.
    if (material == nullptr || material->GetNumStages() <= 0) return nullptr;
    // Can itself be null, so callers test the result before reading a size.
    return material->GetStage(0)->image;
}

class wzMaterialEditLocal final : public wzMaterialEdit {
public:
    void SetGui(hxMaterial* material, const char* guiName) override {
        if (material != nullptr) material->SetEditorGui(guiName);
    }
    int ImageWidth(const hxMaterial* material) const override {
        const hxImage* image = FirstStageImage(material);
        return image != nullptr ? image->uploadWidth : 0;
    }
    int ImageHeight(const hxMaterial* material) const override {
        const hxImage* image = FirstStageImage(material);
        return image != nullptr ? image->uploadHeight : 0;
    }
};

wzMaterialEditLocal materialEditLocal;

}  // namespace

// The address of a static object is a constant initializer, so other globals' constructors can
// already read this pointer; it must never be deleted.
wzMaterialEdit* materialEdit = &materialEditLocal;
