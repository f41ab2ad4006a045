#pragma once

#include <string>
#include <vector>

namespace engine {

// What the engine loads: the application's asset folder, the ICU data file, the application
// library, the entry's name (empty: the default entry) and the entry's arguments. The paths are
// relative to the running program's folder unless absolute.
class EngineProject
{
public:
    // The layout of a data folder: <folder>/engine_assets, <folder>/icudtl.dat, <folder>/app.so.
    explicit EngineProject(const std::wstring &folder);

    const std::wstring &assetsPath() const { return _assetsPath; }
    const std::wstring &icuDataPath() const { return _icuDataPath; }
    const std::wstring &appLibraryPath() const { return _appLibraryPath; }
    const std::string &entrypoint() const { return _entrypoint; }
    const std::vector<std::string> &entrypointArguments() const { return _arguments; }

    void setEntrypoint(std::string name) { _entrypoint = std::move(name); }
    void setEntrypointArguments(std::vector<std::string> arguments)
    {
        _arguments = std::move(arguments);
    }

private:
    std::wstring _assetsPath;
    std::wstring _icuDataPath;
    std::wstring _appLibraryPath;
    std::string _entrypoint;
    std::vector<std::string> _arguments;
};

} // namespace engine
