#pragma once

namespace brv {

// The caption of message boxes and the name a second start asks for.
inline constexpr const char* kApplicationTitle = "Brivant Intro";

}  // namespace brv
