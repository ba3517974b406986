#pragma once

#include <string>

// Loads an LV2 bundle alone through lilv and reports what an LV2 host sees: identity,
// ports, parameters, latency and an impulse's delay. Returns the process exit code.
int probeLv2(const std::string& bundle);
