// The part of the sandbox that depends on the platform the program runs on.
#pragma once

namespace sandbox {

/// Sets up what the platform keeps for the user (the stand-in's registry store and its
/// shut-down); called once, before main.
void SetUpPlatform();

}  // namespace sandbox
