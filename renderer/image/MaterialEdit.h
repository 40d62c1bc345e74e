// wzMaterialEdit: the small interface editor tools use to change or ask about a material. Nothing
// in the engine calls it; the one instance exists from start-up.
#pragma once

class hxMaterial;

class wzMaterialEdit {
public:
    virtual ~wzMaterialEdit() = default;
    // Gives the material a GUI of its own, loaded by file name through the GUI manager.
    virtual void SetGui(hxMaterial* material, const char* guiName) = 0;
    // The upload size of the first stage's image; 0 without a stage or an image.
    virtual int ImageWidth(const hxMaterial* material) const = 0;
    virtual int ImageHeight(const hxMaterial* material) const = 0;
};

extern wzMaterialEdit* materialEdit;
