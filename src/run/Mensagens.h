#pragma once
// The run message list as the text the host receives: every line followed by CR LF, in one
// malloc()ed buffer that grows in place. The host is handed this buffer itself, so even a log of
// hundreds of megabytes (every document is in it) is written once and never copied.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::run {

class TMensagens {
 public:
  TMensagens() = default;
  ~TMensagens();
  TMensagens(TMensagens&& outra) noexcept;
  TMensagens& operator=(TMensagens&& outra) noexcept;
  TMensagens(const TMensagens&) = delete;
  TMensagens& operator=(const TMensagens&) = delete;

  // Appends one line (it may hold line breaks of its own: it still counts as one). Throws
  // std::bad_alloc when memory runs out.
  void Adicionar(std::string_view linha);

  // Everything written so far belongs to the frame around the run; the lines after it are the
  // run's own.
  void Marcar();
  // Drops the run's own lines (a failed run's messages do not reach the log).
  void DescartarAposMarca();

  // The run's own lines: how many, and each one.
  size_t Quantidade() const { return inicios_.size() - marca_; }
  std::string_view Linha(size_t i) const;
  std::vector<std::string> Linhas() const;
  // Every line, the frame's included.
  std::vector<std::string> TodasAsLinhas() const;

  // The whole text, NUL-terminated and allocated with malloc(), for the host to free(); the list
  // is left empty. NULL only when memory ran out for an empty list.
  char* Tomar() noexcept;

 private:
  std::string_view Entre(size_t i) const;
  char* texto_ = nullptr;
  size_t tamanho_ = 0;
  size_t capacidade_ = 0;
  std::vector<size_t> inicios_;  // where each line begins
  size_t marca_ = 0;             // the first line after the mark
};

}  // namespace kiv::run
