#pragma once
// cdsEnviados: the day's register of deliveries the web service accepted, looked up by the pair
// (access key, document kind) and kept in one XML data-packet file per day in the Work folder.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Relogio.h"

namespace kiv::run {

// The Work folder of a configuration file: its folder part followed by "Work".
std::string PastaWork(const std::string& caminhoConfiguracao);

// The register file of a day inside the Work folder: NfeEnvVW_YYYYMMDD.xml.
std::string ArquivoRegistro(const std::string& pastaWork, const plataforma::DataHora& dia);

// The journal beside a day's register (NfeEnvVW_YYYYMMDD.jrn): every acceptance is appended to it
// as it is recorded, and the next load of the register takes it in, so a killed run loses none.
std::string DiarioDoRegistro(const std::string& arquivoRegistro);

// A fixed-width column of the register. Its values are 8-bit text in the ANSI code page, so a
// stored value is what that column can hold: at most `largura` characters, a character outside
// the code page (or one an XML file cannot carry) replaced by "?".
struct TCampoEnviados {
  std::string_view nome;
  size_t largura;

  // `valor` (UTF-8) as the column stores it.
  std::string Ajustar(std::string_view valor) const;
};

inline constexpr TCampoEnviados stfEnviadosCHAVE_NFE{"CHAVE_NFE", 44};
inline constexpr TCampoEnviados stfEnviadosTIPO{"TIPO", 1};
inline constexpr TCampoEnviados stfEnviadosStatus{"STATUS", 3};
inline constexpr TCampoEnviados stfEnviadosDESCRICAO{"DESCRICAO", 100};

// One accepted delivery.
struct TEntradaEnviada {
  std::string chave, tipo, status, descricao;
  bool operator==(const TEntradaEnviada&) const = default;
};

// How a run sets its register up.
struct OpcoesPreparo {
  // Reserve the Work folder for this run until Fechar() has written the register: another run of
  // the folder waits (at most LimitesAtuais().esperaExecucao) before it even loads the file, so it
  // sees everything this run recorded.
  bool reservarPasta = false;
  // Asked while waiting for the folder; may end the wait by throwing (a stop signal).
  std::function<void()> desistir;
};

class TRegistroEnviados {
 public:
  TRegistroEnviados();
  ~TRegistroEnviados();  // saves like Fechar() when still open, but never throws
  TRegistroEnviados(const TRegistroEnviados&) = delete;
  TRegistroEnviados& operator=(const TRegistroEnviados&) = delete;

  // Set-up for a run: makes sure the Work folder exists, can be written and its save lock taken
  // (waiting for another writer at most LimitesAtuais().esperaTravaRegistro), names the file,
  // starts empty, loads the file when it exists and takes in its journal; the folder must have
  // room for the register and a margin. Throws std::runtime_error naming the folder
  // or the file; the register then stays closed and the file untouched.
  void Preparar(const std::string& pastaWork, const std::string& arquivo, const OpcoesPreparo& opcoes = {});

  // Whether the register holds the pair, exact and case-sensitive.
  bool Localizar(const std::string& chave, const std::string& tipo) const;

  // The entry of the pair, as stored.
  std::optional<TEntradaEnviada> Entrada(const std::string& chave, const std::string& tipo) const;

  // Records an accepted delivery (updates the pair's entry or adds one). While open, the entry is
  // appended to the day's journal at once (it survives a killed process; it reaches the disk
  // within a second), and the file is rewritten at most once a second while there are new
  // recordings. A write that fails marks the register as failed (FalhouGravacao) and is retried
  // later. A register that was never opened only keeps the entry in memory.
  void Registrar(const std::string& chave, const std::string& tipo, const std::string& status,
                 const std::string& descricao);

  // Flushes the journal and writes the recordings not yet in the file once the last write is a
  // second old; called while the run waits for the web service, so an acceptance does not wait in
  // memory for the next one.
  void Manter();

  // Whether a write of the register or its journal failed since it was opened: a run starts no
  // further delivery, since what it records might not reach the disk.
  bool FalhouGravacao() const;

  // Writes the file when the content changed or the file does not exist yet, removes the journal
  // it holds, then closes. Throws std::runtime_error when the file cannot be written, or with the
  // first write that failed while it was open. Does nothing when not open.
  void Fechar();

  bool Aberto() const;
  size_t Quantidade() const;

 private:
  struct Estado;
  void Gravar();
  std::unique_ptr<Estado> estado_;
};

}  // namespace kiv::run
