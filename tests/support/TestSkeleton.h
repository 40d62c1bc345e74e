// A skeleton for tests of animated entities: a test mesh with named joints standing at given
// model-space origins, the "model" declaration over it, and the model and declaration managers
// that find them, installed while the skeleton lives.
#pragma once

#include "framework/decl/DeclManager.h"
#include "matchmod/anim/Animator.h"
#include "renderer/ModelManager.h"
#include "tests/support/RenderDecls.h"

#include <string>
#include <vector>

class hxTestSkeleton {
public:
    struct Joint {
        std::string name;
        int parent = -1;
        hxVec3 origin{0.0f, 0.0f, 0.0f};   // model space, the axis the identity
    };

    // The definition is named name, its mesh "models/<name>.md5mesh"; statements go in its body.
    explicit hxTestSkeleton(const std::vector<Joint>& joints, const std::string& name = "testskeleton",
                            const std::string& statements = "")
        : hxTestSkeleton() {
        Add(name, joints, statements);
    }
    hxTestSkeleton() : decls(declManager), savedModels(renderModelManager), savedDecls(declManager) {
        renderModelManager = &models;
        declManager = &decls;
    }
    ~hxTestSkeleton() {
        decls.ClearModelDefs();
        renderModelManager = savedModels;
        declManager = savedDecls;
    }
    hxTestSkeleton(const hxTestSkeleton&) = delete;
    hxTestSkeleton& operator=(const hxTestSkeleton&) = delete;

    // A mesh of those joints and the definition over it (replacing one of the same name); the
    // first one added is the one Bind and model name.
    hxTestRenderModel& Add(const std::string& name, const std::vector<Joint>& joints, const std::string& statements = "") {
        hxTestRenderModel& mesh = models.Define("models/" + name + ".md5mesh");
        mesh.jointNames.clear();
        mesh.jointParents.clear();
        mesh.defaultPose.clear();
        for (const Joint& j : joints) {
            mesh.jointNames.push_back(j.name);
            mesh.jointParents.push_back(j.parent);
            hxJointQuat q{};
            q.rotation.Set(0.0f, 0.0f, 0.0f, 1.0f);
            q.translation = j.parent >= 0 ? j.origin - joints[size_t(j.parent)].origin : j.origin;
            mesh.defaultPose.push_back(q);
        }
        if (model == nullptr) {
            model = &mesh;
            defName = name;
        }
        decls.DefineModel(name, "{\n\tmesh models/" + name + ".md5mesh\n" + statements + "\n}");
        return mesh;
    }
    const char* Name() const { return defName.c_str(); }
    // Binds the animator to a definition (the first one's by default); the mesh it answers.
    hxRenderModel* Bind(hxAnimator& animator, const std::string& name = "") const {
        return animator.BindModelDef(name.empty() ? defName.c_str() : name.c_str());
    }

    hxTestModelManager models;
    hxRenderDeclManager decls;
    hxTestRenderModel* model = nullptr;

private:
    std::string defName;
    hxRenderModelManager* savedModels;
    hxDeclManager* savedDecls;
};
