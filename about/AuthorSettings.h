#pragma once

#include <cstddef>
#include <string_view>

// The author shown in the about window and addressed by its mail link: the
// only place where these three texts live.
namespace pivex::about {

inline constexpr const char* kAuthorFamilyName = "Durand";
inline constexpr const char* kAuthorFirstName = "Claire";
inline constexpr const char* kAuthorMailAddress = "c.durand@exemple.fr";

// The mailto text ("mailto:", the address, "?subject=", a subject of at most
// 38 characters and a terminating zero) has always fitted an 81-byte buffer;
// the address keeps that bound.
inline constexpr std::size_t kMaxMailAddressLength = 26;
static_assert(std::string_view(kAuthorMailAddress).size() <= kMaxMailAddressLength,
              "the author's e-mail address may have at most 26 characters");

}  // namespace pivex::about
