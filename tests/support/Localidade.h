#pragma once
// The process locale, as the host program sets it with setlocale(LC_ALL, ""): a test that shows
// numbers or dates runs under each of the locales below, so that nothing the C library formats
// or reads by the process locale can decide a value unseen.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace kiv::teste {

// A comma decimal separator and day/month/year dates, and the plain C conventions, by the names
// the C library gives them (the Windows C runtime's own under Wine).
#if defined(_WIN32)
inline constexpr const char* kLocalesDoProcesso[] = {"Portuguese_Brazil.1252", "C"};
#else
inline constexpr const char* kLocalesDoProcesso[] = {"pt_BR.UTF-8", "C.UTF-8"};
#endif

// Sets the process locale (all categories) for the life of the object and restores the one that
// was set before. A locale the machine lacks fails the test: scripts/install-deps.sh makes both.
class LocaleDoProcesso {
 public:
  explicit LocaleDoProcesso(const std::string& nome) {
    const char* atual = std::setlocale(LC_ALL, nullptr);
    anterior_ = atual ? atual : "C";
    if (!std::setlocale(LC_ALL, nome.c_str())) ADD_FAILURE() << "locale " << nome << " is not installed";
  }
  ~LocaleDoProcesso() { std::setlocale(LC_ALL, anterior_.c_str()); }
  LocaleDoProcesso(const LocaleDoProcesso&) = delete;
  LocaleDoProcesso& operator=(const LocaleDoProcesso&) = delete;

 private:
  std::string anterior_;
};

}  // namespace kiv::teste
