#pragma once

#include <string>

// Loads a CLAP plug-in file through the project's CLAP host and reports what a
// CLAP host sees: identity, features, audio ports and their configurations,
// parameters, latency and an impulse's delay. Returns the process exit code.
int probeClap(const std::string& file);
