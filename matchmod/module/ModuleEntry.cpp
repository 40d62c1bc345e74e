// The shared object's own translation unit: everything it holds comes from matchmod_lib, whose
// GetGameAPI the link pulls in by name.
namespace {
[[maybe_unused]] constexpr int kModuleEntryUnit = 0;
}
