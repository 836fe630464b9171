#pragma once
// What the portable file code of this folder asks of the operating system, answered by the
// posix/ or windows/ Arquivos.cpp. Not for use outside the folder.
#include <string>

#include "platform/Arquivos.h"

namespace kiv::plataforma {

// The characters that separate folders in a path: "/", and on Windows "\\" too.
extern const char* const kSeparadoresDePasta;

// The final component of a path: what follows its last separator.
std::string NomeDe(const std::string& caminho);

[[noreturn]] void Falha(int erro, const std::string& caminho);
// As Falha, with a clearer text for a link refused at the name (ELOOP).
[[noreturn]] void FalhaAoAbrir(int erro, const std::string& caminho);

// Creates one folder; an existing folder is fine.
void CriarPasta(const std::string& pasta);

// A name for a new temporary file beside `caminho`, unlikely to be taken (the process and random
// bits, ending in ".tmp"). It is created exclusively, so a taken name only costs another try.
std::string NomeTemporario(const std::string& caminho);

// Makes a rename into the folder durable: flushes the folder's entry where the system needs it.
// 0, or the errno of the failure.
int SincronizarPasta(ChamadasArquivo& chamadas, const std::string& pasta);

// Opens a lock file (created when missing) without following a link at its name, and only when
// it is a regular file; throws std::system_error naming it.
int AbrirTrava(const std::string& caminho);
// Takes the exclusive lock of the open lock file: waits for it, or only tries. 0, EWOULDBLOCK when
// a try found it taken, or the errno of the failure.
int Travar(int fd, bool esperar);
// Closes a descriptor of the file calls (a lock file's releases its lock).
void FecharDescritor(int fd);

// Cuts the open file at `tamanho` bytes; 0 or the errno of the failure.
int Truncar(int fd, size_t tamanho);

}  // namespace kiv::plataforma
