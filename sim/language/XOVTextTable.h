// The text tables of the language framework, one row per key with its text in every
// language the framework offers.
#pragma once

#include <cstddef>
#include <span>

struct XOVLanguage {
    const char* id;    // "2052"
    const char* name;  // shown in the language box
};

struct XOVTextEntry {
    const char* key;
    const char* texts[2];  // by position in XOVLanguages()
};

std::span<const XOVLanguage> XOVLanguages();
// Every text: the UKey's and those for a token of any maker.
std::span<const XOVTextEntry> XOVTextTable();
// The texts for a token of any maker alone.
std::span<const XOVTextEntry> XOVAnyTokenTexts();
// Position of the language that texts of unknown language ids are read from.
constexpr std::size_t kXOVFallbackLanguage = 1;
