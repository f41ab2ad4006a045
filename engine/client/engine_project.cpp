/*
 * Builds the three load paths by joining the folder and a fixed name with the platform separator;
 * for example, L"app" gives L"app/app.so" off Windows.
 */
#include "engine/client/engine_project.h"

namespace engine {

namespace {
#ifdef _WIN32
constexpr wchar_t kSeparator = L'\\';
#else
constexpr wchar_t kSeparator = L'/';
#endif
} // namespace

EngineProject::EngineProject(const std::wstring &folder)
    : _assetsPath(folder + kSeparator + L"engine_assets")
    , _icuDataPath(folder + kSeparator + L"icudtl.dat")
    , _appLibraryPath(folder + kSeparator + L"app.so")
{
}

} // namespace engine
