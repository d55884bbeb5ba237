#pragma once

#include <cstddef>
#include <string_view>

// The author shown in the about window and addressed by its mail link: the
// only place where these three texts live.
namespace pivex::about {

inline constexpr const char* kAuthorFamilyName = "Durand";
inline constexpr const char* kAuthorFirstName = "Claire";
inline constexpr const char* kAuthorMailAddress = "c.durand@exemple.fr";

// The mail link's buffer holds 80 characters and a terminating zero: the
// mailto text ("mailto:", the address, "?subject=") and a subject of up to 38
// characters. That leaves 26 characters for the address.
inline constexpr std::size_t kMaxMailAddressLength = 26;
static_assert(std::string_view(kAuthorMailAddress).size() <= kMaxMailAddressLength,
              "the author's e-mail address may have at most 26 characters");

}  // namespace pivex::about
