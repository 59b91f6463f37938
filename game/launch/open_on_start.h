#pragma once
// Pieces that nothing on the road opens, shown on request from the command line
// (--open NAME[:ARG]) the way their callers would show them.

#include <string>
#include <vector>

#include "engine/scene/scene.h"

namespace velvet {

/// One thing --open can show.
struct OpenTarget {
    /// The word after --open, before any ':'.
    const char* name;
    /// Synopsis for --help, as "NAME" or "NAME:ARG".
    const char* synopsis;
    /// One line of --help.
    const char* help;
    /// Whether `arg` (the text after ':', "" when there is none) is acceptable.
    bool (*accepts)(const std::string& arg);
    /// Shows the piece; runs on the main loop right after the launch.
    void (*open)(const std::string& arg);
    /// Makes the launch's first scene in place of the main menu; null for pieces shown over it.
    cove::Scene* (*firstScene)();
};

/// Every target, in --help order.
const std::vector<OpenTarget>& openTargets();
/// The target `value` ("name" or "name:arg") names, or null when none does or its argument is refused.
const OpenTarget* findOpenTarget(const std::string& value);
/// Shows what `value` names; false when it names nothing.
bool openOnStart(const std::string& value);

}  // namespace velvet
