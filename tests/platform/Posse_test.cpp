// The owners of system handles (descriptors, appended files, locks, loaded libraries): a
// moved-from owner releases nothing, the moved-to one releases once, a self-move keeps the handle
// held, and a move onto a holding owner releases what it held. Under AddressSanitizer
// (make test-sanitize) a second release shows too.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Arquivos.h"
#include "platform/Biblioteca.h"
#include "platform/Descritor.h"
#include "support/Ambiente.h"

namespace {

using namespace kiv::plataforma;

size_t DescritoresAbertos() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

bool Aberto(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Every move an owner of one descriptor allows, with `segura` saying whether an owner still
// holds a working handle; criar(n) makes an owner of the n-th of two distinct resources.
template <class T>
void ConferirPosse(const std::function<T(int)>& criar, const std::function<bool(T&)>& segura) {
  const size_t base = DescritoresAbertos();
  {
    T a = criar(0);
    ASSERT_EQ(DescritoresAbertos(), base + 1);
    T b(std::move(a));
    { T vazio(std::move(a)); }  // an owner moved from twice, then destroyed
    EXPECT_EQ(DescritoresAbertos(), base + 1) << "a moved-from owner released the handle";
    EXPECT_TRUE(segura(b));
    a = std::move(b);
    EXPECT_TRUE(segura(a));
    T& mesmo = a;
    a = std::move(mesmo);
    EXPECT_TRUE(segura(a)) << "a self-move released the handle";
    T outro = criar(1);
    EXPECT_EQ(DescritoresAbertos(), base + 2);
    outro = std::move(a);
    EXPECT_EQ(DescritoresAbertos(), base + 1) << "the handle the moved-to owner held was not released";
    EXPECT_TRUE(segura(outro));
  }
  EXPECT_EQ(DescritoresAbertos(), base) << "the handle was not released";
}

TEST(Posse, ArquivoDeAcrescimoMovesItsFile) {
  kiv::teste::PastaTemporaria pasta;
  const std::string caminho = pasta / "registro.txt";
  // Every probe appends to the first file: the second owner only ever takes its handle over.
  ConferirPosse<ArquivoDeAcrescimo>([&](int n) { return ArquivoDeAcrescimo(caminho + std::to_string(n)); },
                                    [&](ArquivoDeAcrescimo& a) {
                                      const auto antes = std::filesystem::file_size(caminho + "0");
                                      a.Anexar("x");
                                      return std::filesystem::file_size(caminho + "0") == antes + 1;
                                    });
}

TEST(Posse, TravaExclusivaMovesItsLock) {
  kiv::teste::PastaTemporaria pasta;
  const std::string caminho = pasta / "trava";
  // Every probe tries the first lock: the second owner only ever takes it over.
  ConferirPosse<TravaExclusiva>([&](int n) { return TravaExclusiva(n == 0 ? caminho : caminho + "1"); },
                                [&](TravaExclusiva&) {
                                  try {
                                    TravaExclusiva outra(caminho, std::chrono::milliseconds(0));
                                    return false;
                                  } catch (const TravaOcupada&) {
                                    return true;
                                  }
                                });
  // Released: the lock is free again.
  EXPECT_NO_THROW(TravaExclusiva(caminho, std::chrono::milliseconds(0)));
}

TEST(Posse, DescritorHandsItsDescriptorOverAndClosesOnce) {
  const size_t base = DescritoresAbertos();
  int reaberto = -1;
  {
    Descritor d(AbrirArquivo("/dev/null", O_RDONLY));
    ASSERT_TRUE(d.Valido());
    Descritor novo(d.Soltar());
    EXPECT_FALSE(d.Valido());
    EXPECT_EQ(DescritoresAbertos(), base + 1);
    EXPECT_EQ(novo.Fechar(), 0);
    EXPECT_EQ(DescritoresAbertos(), base);
    // The next descriptor takes the number just freed: neither owner may close it at its end.
    reaberto = AbrirArquivo("/dev/null", O_RDONLY);
  }
  EXPECT_TRUE(Aberto(reaberto)) << "an owner closed a descriptor it no longer held";
  ::close(reaberto);
}

// dlclose of a library no longer open fails: a second release by an owner shows as the failure of
// the test's own last reference.
TEST(Posse, BibliotecaMovesItsLibrary) {
  void* extra = dlopen(KIV_LIBRARY_PATH, RTLD_NOW);
  ASSERT_NE(extra, nullptr) << dlerror();
  {
    Biblioteca a(KIV_LIBRARY_PATH);
    Biblioteca b(std::move(a));
    { Biblioteca vazia(std::move(a)); }
    EXPECT_EQ(a.Simbolo("Kiv"), nullptr);
    EXPECT_NE(b.Simbolo("Kiv"), nullptr);
    a = std::move(b);
    Biblioteca& mesma = a;
    a = std::move(mesma);
    EXPECT_NE(a.Simbolo("Kiv"), nullptr) << "a self-move released the library";
    Biblioteca outra(KIV_LIBRARY_PATH);
    outra = std::move(a);
    EXPECT_NE(outra.Simbolo("Kiv"), nullptr);
  }
  EXPECT_EQ(dlclose(extra), 0) << "an owner released the library more than once: " << dlerror();
}

}  // namespace
