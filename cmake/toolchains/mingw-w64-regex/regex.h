#pragma once
// POSIX regular expressions for GoogleTest on MinGW, whose C library has none. Without them
// GoogleTest falls back to its own tiny syntax on Windows, and matchers such as MatchesRegex would
// read the same pattern differently than on Linux. Only what GoogleTest calls is here, over
// std::regex with the POSIX extended grammar.

#ifdef __cplusplus
#include <cstddef>
#include <cstring>
#include <new>
#include <regex>

using regoff_t = long;

struct regmatch_t {
  regoff_t rm_so;
  regoff_t rm_eo;
};

struct regex_t {
  std::size_t re_nsub;
  std::regex* compiled;
};

inline constexpr int REG_EXTENDED = 1;
inline constexpr int REG_ICASE = 2;
inline constexpr int REG_NOSUB = 4;
inline constexpr int REG_NEWLINE = 8;
inline constexpr int REG_NOMATCH = 1;
inline constexpr int REG_BADPAT = 2;

inline int regcomp(regex_t* re, const char* pattern, int flags) {
  re->re_nsub = 0;
  re->compiled = nullptr;
  auto syntax = (flags & REG_EXTENDED) != 0 ? std::regex::extended : std::regex::basic;
  if ((flags & REG_ICASE) != 0) syntax |= std::regex::icase;
  try {
    re->compiled = new std::regex(pattern, syntax);
  } catch (const std::exception&) {
    return REG_BADPAT;
  }
  re->re_nsub = re->compiled->mark_count();
  return 0;
}

inline int regexec(const regex_t* re, const char* text, std::size_t count, regmatch_t* matches,
                   int /*flags*/) {
  if (re->compiled == nullptr) return REG_BADPAT;
  std::cmatch found;
  if (!std::regex_search(text, found, *re->compiled)) return REG_NOMATCH;
  for (std::size_t i = 0; i < count; ++i) {
    const bool matched = i < found.size() && found[i].matched;
    matches[i].rm_so = matched ? static_cast<regoff_t>(found.position(i)) : -1;
    matches[i].rm_eo = matched ? static_cast<regoff_t>(found.position(i) + found.length(i)) : -1;
  }
  return 0;
}

inline void regfree(regex_t* re) {
  delete re->compiled;
  re->compiled = nullptr;
}

inline std::size_t regerror(int code, const regex_t* /*re*/, char* buffer, std::size_t size) {
  const char* text = code == REG_NOMATCH ? "no match" : "invalid regular expression";
  const std::size_t length = std::strlen(text) + 1;
  if (buffer != nullptr && size > 0) {
    std::strncpy(buffer, text, size - 1);
    buffer[size - 1] = '\0';
  }
  return length;
}
#endif
