#pragma once
// The user's height as the onboarding and the profile panel show it: the localized label
// "hauteur2", " : ", the height in centimetres in its shortest form, then "cm" ("… : 175cm").

#include <string>
#include <string_view>

namespace dolvik {
class Engine;
}

namespace dolvik::app {

// The shortest decimal text that reads back as the same float, without exponent and with a
// point: 175 → "175", 175.5 → "175.5", 0.1f → "0.1"; -0 → "0". Not-a-number and infinities
// read "NaN", "Infinity", "-Infinity".
std::string shortestNumber(float value);

// label + " : " + shortestNumber(centimetres) + "cm".
std::string heightLabel(std::string_view label, float centimetres);

// The same with the label "hauteur2" in the current language.
std::string heightLabel(Engine& engine, float centimetres);

}  // namespace dolvik::app
