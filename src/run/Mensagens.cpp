/*
 * Keeps the run's messages as one malloc()ed byte buffer in which each line is followed by CR LF,
 * plus a vector holding the offset where each line starts. Adicionar grows the buffer by doubling
 * through realloc and records each new start before copying. The mark is an index into those
 * starts: lines before it form the frame, and those after it are the run's own. Entre turns a
 * start index back into a view of the line without its CR LF. Tomar hands the buffer to the caller
 * and leaves the list empty.
 */
#include "run/Mensagens.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace kiv::run {

TMensagens::~TMensagens() { std::free(texto_); }

TMensagens::TMensagens(TMensagens&& outra) noexcept
    : texto_(std::exchange(outra.texto_, nullptr)),
      tamanho_(std::exchange(outra.tamanho_, 0)),
      capacidade_(std::exchange(outra.capacidade_, 0)),
      inicios_(std::move(outra.inicios_)),
      marca_(std::exchange(outra.marca_, 0)) {
  // A moved-from vector is valid but its contents are unspecified; clearing it gives the
  // moved-from list zero lines, matching its zero size.
  outra.inicios_.clear();
}

TMensagens& TMensagens::operator=(TMensagens&& outra) noexcept {
  if (this != &outra) {
    // The self-move check above keeps this from freeing the very buffer that is about to be taken.
    std::free(texto_);
    texto_ = std::exchange(outra.texto_, nullptr);
    tamanho_ = std::exchange(outra.tamanho_, 0);
    capacidade_ = std::exchange(outra.capacidade_, 0);
    inicios_ = std::move(outra.inicios_);
    outra.inicios_.clear();
    marca_ = std::exchange(outra.marca_, 0);
  }
  return *this;
}

void TMensagens::Adicionar(std::string_view linha) {
  // The extra byte is the NUL that Tomar later writes at texto_[tamanho_]. For example, the line
  // "abc" on an empty list needs 0 + 3 + 3 = 6 bytes.
  const size_t preciso = tamanho_ + linha.size() + 3;  // CR LF and the final NUL
  if (preciso > capacidade_) {
    // Doubling keeps the appends linear; a large buffer grows by remapping its pages, not by
    // copying them.
    size_t nova = capacidade_ < 4096 ? 4096 : capacidade_ * 2;
    // A line longer than the doubled size gets exactly what it needs: with a capacity of 4096 and
    // a 10000-byte line, 8192 is too small, so 10003 is used.
    if (nova < preciso) nova = preciso;
    void* maior = std::realloc(texto_, nova);
    // A failed realloc leaves texto_ as it was, so the list is unchanged when bad_alloc
    // propagates.
    if (!maior) throw std::bad_alloc();
    texto_ = static_cast<char*>(maior);
    capacidade_ = nova;
  }
  inicios_.push_back(tamanho_);
  std::memcpy(texto_ + tamanho_, linha.data(), linha.size());
  tamanho_ += linha.size();
  texto_[tamanho_++] = '\r';
  texto_[tamanho_++] = '\n';
}

void TMensagens::Marcar() { marca_ = inicios_.size(); }

void TMensagens::DescartarAposMarca() {
  // Cutting tamanho_ back to the start of the first line after the mark drops those bytes but
  // keeps the capacity.
  if (marca_ < inicios_.size()) tamanho_ = inicios_[marca_];
  inicios_.resize(marca_);
}

std::string_view TMensagens::Entre(size_t i) const {
  const size_t fim = (i + 1 < inicios_.size() ? inicios_[i + 1] : tamanho_) - 2;
  return std::string_view(texto_ + inicios_[i], fim - inicios_[i]);
}

// The index counts from the mark, so Linha(0) is the run's first line.
std::string_view TMensagens::Linha(size_t i) const { return Entre(marca_ + i); }

std::vector<std::string> TMensagens::Linhas() const {
  std::vector<std::string> r;
  for (size_t i = marca_; i < inicios_.size(); ++i) r.emplace_back(Entre(i));
  return r;
}

std::vector<std::string> TMensagens::TodasAsLinhas() const {
  std::vector<std::string> r;
  for (size_t i = 0; i < inicios_.size(); ++i) r.emplace_back(Entre(i));
  return r;
}

char* TMensagens::Tomar() noexcept {
  // A list that never held a line has no buffer yet, so a one-byte empty string is handed out
  // instead; it is NULL if malloc fails.
  if (!texto_) {
    char* vazio = static_cast<char*>(std::malloc(1));
    if (vazio) *vazio = '\0';
    return vazio;
  }
  texto_[tamanho_] = '\0';
  // The slack of the last doubling goes back; shrinking a large buffer does not move it.
  char* texto = static_cast<char*>(std::realloc(texto_, tamanho_ + 1));
  // A failed shrinking realloc leaves the original block valid, so that block is handed out with
  // its slack.
  if (!texto) texto = texto_;
  texto_ = nullptr;
  tamanho_ = capacidade_ = marca_ = 0;
  inicios_.clear();
  return texto;
}

}  // namespace kiv::run
