// Plugins of the class-id registry in tests: a built plugin copied into a temporary program tree,
// or stand-in classes registered in process for one scope.
#pragma once

#include "platform/com/ComClassRegistry.h"

#include <QJsonObject>
#include <QString>

#include <memory>

class TempProgramTree;

// Copies the built plugin fileName ("QRVKOXIV.so") into the tree's program folder, looking in the
// folders of $QRVK_PLUGIN_DIRS (the staged program folder and the test plugins), and lets the
// registry read the folder again. Fails the calling test when the plugin is not built.
void MfInstallPlugin(const TempProgramTree& tree, const QString& fileName);

// Stand-in classes for the scope: metadata in the form of a plugin's metadata file (see
// ComClassRegistry.h), served by factory ahead of every plugin.
class ScopedComClasses
{
public:
    ScopedComClasses(const QJsonObject& metadata, std::shared_ptr<IComClassFactory> factory);
    ~ScopedComClasses();
    ScopedComClasses(const ScopedComClasses&) = delete;
    ScopedComClasses& operator=(const ScopedComClasses&) = delete;

private:
    int m_token;
};
