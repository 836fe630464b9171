#include "LeituraLog.h"

#include <deque>
#include <span>
#include <vector>

#include "comum/Vocabulario.h"

namespace kiv::hospedeiro {
namespace {

using std::string_view;
constexpr size_t npos = string_view::npos;

// The lines of the run that the summary reads, as the package writes them.
using vocabulario::kArquivoCarregado;
using vocabulario::kBanco;
using vocabulario::kCaminhoMemoria;
using vocabulario::kChave;
using vocabulario::kCodigo;
using vocabulario::kComando;
using vocabulario::kDadosXml;
using vocabulario::kEnviando;
using vocabulario::kEnvio;
using vocabulario::kEnvioArquivos;
using vocabulario::kErroArquivo;
using vocabulario::kErroEnvio;
using vocabulario::kErroLeitura;
using vocabulario::kErroPacote;
using vocabulario::kErroSinal;
using vocabulario::kErroTransmissao;
using vocabulario::kFim;
using vocabulario::kFimDados;
using vocabulario::kGravacao;
using vocabulario::kHifens;
using vocabulario::kInicio;
using vocabulario::kLocalizou;
using vocabulario::kNomes;
using vocabulario::kSemNFe;
using vocabulario::kTipoC;
using vocabulario::kTipoE;
using vocabulario::kXml;
using vocabulario::ComEvento;
using vocabulario::VaiNoInformix;
// A reason kept for the pending list: long enough for any message of the service, on one line.
constexpr size_t kTamanhoMotivo = 500;
// The kinds as the pending list keeps them.
constexpr char kE = vocabulario::kTipoNFe[0];
constexpr char kC = vocabulario::kTipoCancelamento[0];

bool Comeca(string_view linha, string_view prefixo) { return linha.substr(0, prefixo.size()) == prefixo; }

// "dd-mm-yyyy hh:nn" at the start of a text as "yyyymmdd"; "" when it is not one.
std::string DataAAAAMMDD(string_view carimbo) {
  if (carimbo.size() < 10 || carimbo[2] != '-' || carimbo[5] != '-') return {};
  for (const size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (carimbo[i] < '0' || carimbo[i] > '9') return {};
  return std::string(carimbo.substr(6, 4)) + std::string(carimbo.substr(3, 2)) + std::string(carimbo.substr(0, 2));
}

long long Numero(string_view texto) {
  long long n = 0;
  for (size_t i = 0; i < texto.size() && texto[i] >= '0' && texto[i] <= '9' && n < 1'000'000'000'000; ++i)
    n = n * 10 + (texto[i] - '0');
  return n;
}

// Reads the log line by line where it lies: a large run's log is not copied or split up front.
// Lines are separated by CR LF; positions are byte offsets into the log.
class Leitor {
 public:
  // With `documentos`, the texts of the document entries are collected there, in order.
  Leitor(string_view log, ResumoExecucao& r, std::vector<string_view>* documentos = nullptr)
      : log_(log), r_(r), documentos_(documentos) {}

  void Ler() {
    // The frame: an empty line, the hyphens, the start line, ..., the end line (the last).
    size_t p1, p2, inicio;
    const string_view l0 = LinhaEm(0, p1), l1 = LinhaEm(p1, p2), l2 = LinhaEm(p2, inicio);
    const bool comFim = log_.size() >= 2 && log_.substr(log_.size() - 2) == "\r\n";
    const size_t ultima = comFim && log_.size() > 2 ? log_.rfind("\r\n", log_.size() - 3) : npos;
    const size_t inicioUltima = ultima == npos ? 0 : ultima + 2;
    r_.emoldurado = comFim && l0.empty() && l1 == kHifens && Comeca(l2, kInicio) && inicio <= inicioUltima &&
                    Comeca(log_.substr(inicioUltima), kFim);
    size_t p = 0;
    fim_ = log_.size();
    if (r_.emoldurado) {
      r_.dataInicio = DataAAAAMMDD(l2.substr(kInicio.size()));
      p = inicio;
      fim_ = inicioUltima;
    }
    while (p < fim_) p = Entrada(p);
    FecharLinha();

    const long respostas = r_.entreguesNFe + r_.entreguesCancelamento + r_.recusadas;
    if (!r_.parada.empty() || !r_.emoldurado)
      r_.status = kStatusInterrompida;
    else if (r_.falhasTransmissao > 0 && respostas == 0)
      r_.status = kStatusSemServico;
    else if (r_.recusadas > 0 || r_.falhas > 0)
      r_.status = kStatusComFalhas;
  }

 private:
  enum class Fase { Inicio, Memoria, Gravacao, Envio };

  // One selected row, as far as its lines have gone.
  struct Linha {
    bool aberta = false;
    string_view documento;
    bool comBloco = false;  // its diagnostic block told whether the register holds it
    bool registradaE = false, registradaC = false;
    bool informix = false;
    bool falhou = false;
    int envios = 0;          // in-memory path: deliveries made for it
    std::deque<char> tipos;  // in-memory path: the kinds of its deliveries still to come
    string_view nomeE, nomeC;
    string_view chave;       // its diagnostic block's key
    int listados = 0;        // file path: files its "Entrou teste" line listed
  };

  // The line that begins at `p`, without its CR LF; `proxima` is where the next one begins.
  string_view LinhaEm(size_t p, size_t& proxima) const {
    const size_t q = log_.find("\r\n", p);
    proxima = q == npos ? log_.size() : q + 2;
    return log_.substr(p, (q == npos ? log_.size() : q) - p);
  }

  // Handles the entry that begins at `p`; returns where the next one begins.
  size_t Entrada(size_t p) {
    size_t proxima;
    const string_view l = LinhaEm(p, proxima);
    if (Comeca(l, kXml)) {
      if (fase_ != Fase::Gravacao) AbrirLinha();  // on the file path its names line opened it
      return Documento(l, proxima, kXml, linha_.documento);
    }
    if (Comeca(l, kArquivoCarregado)) {
      string_view documento;
      tipoArquivo_ = proximoArquivo_ < arquivos_.size() ? arquivos_[proximoArquivo_++] : kE;
      return Documento(l, proxima, kArquivoCarregado, documento);
    }
    if (Comeca(l, kEnvio)) {
      const size_t fim = FimDaResposta(l, proxima);
      string_view entrada = log_.substr(p, fim - p);
      if (entrada.size() >= 2 && entrada.substr(entrada.size() - 2) == "\r\n") entrada.remove_suffix(2);
      Resposta(entrada);
      return fim;
    }
    LinhaSimples(l);
    return proxima;
  }

  // The entry of a document text: the prefix, the text (whose every line ends with CR LF), then
  // the entry that always comes next. `l` is its first line and `p` where the line after it
  // begins; returns where that next entry begins.
  size_t Documento(string_view l, size_t p, string_view prefixo, string_view& documento) {
    static constexpr string_view kAposArquivo[] = {kBanco, kErroTransmissao};
    static constexpr string_view kAposMemoria[] = {kBanco, kErroEnvio};
    static constexpr string_view kAposGravacao[] = {kDadosXml, kErroArquivo};
    static constexpr string_view kAposQualquer[] = {kBanco, kErroEnvio, kDadosXml, kErroArquivo};
    using Lista = std::span<const string_view>;
    const Lista seguintes = prefixo == kArquivoCarregado ? Lista(kAposArquivo)
                            : fase_ == Fase::Memoria     ? Lista(kAposMemoria)
                            : fase_ == Fase::Gravacao    ? Lista(kAposGravacao)
                                                         : Lista(kAposQualquer);
    auto segue = [&](string_view linha) {
      if (Comeca(linha, kErroPacote) || Comeca(linha, kErroSinal)) return true;
      for (const auto s : seguintes)
        if (Comeca(linha, s)) return true;
      return false;
    };

    const string_view primeira = l.substr(prefixo.size());
    size_t q;
    if (primeira.empty() && (p >= fim_ || segue(LinhaEm(p, q)))) {
      documento = {};
      return p;
    }
    const size_t inicio = static_cast<size_t>(primeira.data() - log_.data());
    auto texto = [&](size_t fim) {
      documento = log_.substr(inicio, fim - inicio);
      if (documentos_) documentos_->push_back(documento);
    };
    // A text ends with CR LF, so its entry ends with an empty line.
    for (size_t atual = p, depois; atual < fim_; atual = q) {
      if (LinhaEm(atual, q).empty() && q < fim_ && segue(LinhaEm(q, depois))) {
        texto(atual);
        return q;
      }
    }
    // Nothing expected follows: the text runs to the end of the run.
    texto(fim_);
    return fim_;
  }

  // A "Nfe ENVIO" entry ends with "]"; a message of the service's with line breaks continues it.
  // `l` is its first line and `p` where the line after it begins; returns where the next entry
  // begins.
  size_t FimDaResposta(string_view l, size_t p) const {
    if (!l.empty() && l.back() == ']') return p;
    for (size_t atual = p, q; atual < fim_; atual = q)
      if (const string_view c = LinhaEm(atual, q); !c.empty() && c.back() == ']') return q;
    return p;
  }

  // A "Nfe ENVIO" entry, every line of it.
  void Resposta(string_view l) {
    const char tipo = TipoDoEnvio();
    const size_t c = l.find(kCodigo);
    const size_t f = c == npos ? npos : l.find(']', c + kCodigo.size());
    const bool aceita = f != npos && l.substr(c + kCodigo.size(), f - c - kCodigo.size()) == vocabulario::kCodigoAceito;
    const string_view chave = c != npos ? l.substr(kEnvio.size(), c - kEnvio.size()) : chaveEnvio_;
    chaveEnvio_ = {};
    if (!aceita) {
      ++r_.recusadas;
      if (r_.primeiraFalha.empty()) r_.primeiraFalha = std::string(l);
      // The reason from "Cod.[" on; without the usual form, the whole entry.
      const string_view motivo = c == npos ? l : l.substr(c + kCodigo.size() - string_view("Cod.[").size());
      r_.pendencias.push_back({std::string(chave), tipo, true, TextoCurto(motivo, kTamanhoMotivo)});
    } else if (tipo == kC)
      ++r_.entreguesCancelamento;
    else
      ++r_.entreguesNFe;
  }

  // The kind of the delivery whose outcome comes now.
  char TipoDoEnvio() {
    if (fase_ == Fase::Envio) return tipoArquivo_;
    ++linha_.envios;
    if (linha_.tipos.empty()) return kE;
    const char t = linha_.tipos.front();
    linha_.tipos.pop_front();
    return t;
  }

  void LinhaSimples(string_view l) {
    if (l == kCaminhoMemoria) {
      fase_ = Fase::Memoria;
    } else if (l == kGravacao) {
      fase_ = Fase::Gravacao;
    } else if (Comeca(l, kEnvioArquivos) || l == kSemNFe) {
      FecharLinha();
      fase_ = Fase::Envio;
    } else if (Comeca(l, kComando)) {
      r_.registroAberto = true;  // the register is set up just before the selection opens
    } else if (Comeca(l, kLocalizou)) {
      r_.selecionadas += Numero(l.substr(kLocalizou.size()));
    } else if (Comeca(l, kNomes)) {
      AbrirLinha();
      const size_t e = l.rfind("] e [");
      if (e != npos && e >= kNomes.size() && l.back() == ']') {
        linha_.nomeE = l.substr(kNomes.size(), e - kNomes.size());
        linha_.nomeC = l.substr(e + 5, l.size() - e - 6);
      }
    } else if (Comeca(l, kBanco)) {
      if (fase_ == Fase::Memoria) linha_.informix = l.substr(kBanco.size()) == vocabulario::kInformix;
    } else if (Comeca(l, kEnviando)) {
      chaveEnvio_ = l.substr(kEnviando.size());
    } else if (Comeca(l, kChave)) {
      linha_.chave = l.substr(kChave.size());
    } else if (Comeca(l, kTipoE)) {
      linha_.comBloco = true;
      linha_.registradaE = l.substr(kTipoE.size()) == vocabulario::kVerdadeiro;
    } else if (Comeca(l, kTipoC)) {
      linha_.registradaC = l.substr(kTipoC.size()) == vocabulario::kVerdadeiro;
    } else if (l == kFimDados) {
      if (fase_ == Fase::Memoria) {
        if (linha_.informix)
          linha_.tipos = {kE};
        else
          linha_.tipos = linha_.registradaE ? std::deque<char>{kC} : std::deque<char>{kE, kC};
      }
    } else if (l == vocabulario::kTeste1 || l == vocabulario::kTeste2 || l == vocabulario::kTeste3) {
      // The files the decision listed, in the order they are written and sent.
      const std::vector<char> tipos = l == vocabulario::kTeste1   ? std::vector<char>{kE, kC}
                                      : l == vocabulario::kTeste2 ? std::vector<char>{kC}
                                                                  : std::vector<char>{kE};
      arquivos_.insert(arquivos_.end(), tipos.begin(), tipos.end());
      linha_.listados = static_cast<int>(tipos.size());
    } else if (Comeca(l, vocabulario::kErro)) {
      Erro(l);
    }
  }

  void Erro(string_view l) {
    const bool falha = Comeca(l, kErroTransmissao) || Comeca(l, kErroLeitura) || Comeca(l, kErroEnvio) ||
                       Comeca(l, kErroArquivo);
    if (falha && r_.primeiraFalha.empty()) r_.primeiraFalha = std::string(l);
    if (Comeca(l, kErroTransmissao)) {
      ++r_.falhas;
      ++r_.falhasTransmissao;
      if (r_.primeiraFalhaTransmissao.empty()) r_.primeiraFalhaTransmissao = std::string(l);
      const char tipo = fase_ == Fase::Memoria ? TipoDoEnvio() : tipoArquivo_;
      // A delivery that failed before its "Enviando Nfe: " line is known by its row's key.
      const string_view chave = !chaveEnvio_.empty() ? chaveEnvio_ : fase_ == Fase::Memoria ? linha_.chave : string_view();
      chaveEnvio_ = {};
      r_.pendencias.push_back({std::string(chave), tipo, false, TextoCurto(l.substr(kErroTransmissao.size()), kTamanhoMotivo)});
    } else if (Comeca(l, kErroLeitura)) {
      ++r_.falhas;
      FecharLinha();
    } else if (Comeca(l, kErroEnvio)) {
      ++r_.falhas;
      linha_.falhou = true;
    } else if (Comeca(l, kErroArquivo)) {
      ++r_.falhas;
      ArquivoFalhou(l);
    } else if (r_.parada.empty()) {
      r_.parada = std::string(l);
    }
  }

  // A row's file could not be written. Its files are written in turn and each listed once
  // written, so of an invoice-and-cancellation pair the invoice stays listed exactly when the
  // failure's message names the cancellation's file.
  void ArquivoFalhou(string_view l) {
    if (linha_.listados == 0) return;
    const string_view resto = l.substr(kErroArquivo.size());
    const string_view mensagem = Comeca(resto, linha_.nomeE) ? resto.substr(linha_.nomeE.size()) : resto;
    const int ficam = linha_.listados == 2 && !linha_.nomeC.empty() && mensagem.find(linha_.nomeC) != npos ? 1 : 0;
    arquivos_.resize(arquivos_.size() - static_cast<size_t>(linha_.listados - ficam));
    linha_.listados = ficam;
  }

  void AbrirLinha() {
    FecharLinha();
    linha_.aberta = true;
  }

  // Counts what the register already held of the row just finished.
  void FecharLinha() {
    Linha l = std::move(linha_);
    linha_ = Linha();
    if (!l.aberta || !l.comBloco) return;
    if (fase_ == Fase::Gravacao) {
      r_.jaEnviadas += l.registradaE + (l.registradaC && ComEvento(l.documento));
    } else if (l.informix) {
      r_.jaEnviadas += l.registradaE && VaiNoInformix(l.documento);
    } else {
      r_.jaEnviadas += l.registradaE;
      // Its cancellation was due; when no delivery was made for it, the register held it.
      if (!l.falhou && ComEvento(l.documento) && l.envios == (l.registradaE ? 0 : 1)) ++r_.jaEnviadas;
    }
  }

  string_view log_;
  ResumoExecucao& r_;
  std::vector<string_view>* documentos_;
  size_t fim_ = 0;  // where the run's lines end: the end line, or the end of a log without frame
  Fase fase_ = Fase::Inicio;
  Linha linha_;
  std::vector<char> arquivos_;  // the kinds of the listed files, in the order they are sent
  size_t proximoArquivo_ = 0;
  char tipoArquivo_ = kE;
  string_view chaveEnvio_;  // the key of the delivery under way, from its "Enviando Nfe: " line
};

}  // namespace

std::string TextoCurto(string_view texto, size_t caracteres) {
  std::string r;
  size_t n = 0;
  bool branco = false;
  for (const char ch : texto) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= ' ') {
      branco = n > 0;
      continue;
    }
    if ((c & 0xC0) != 0x80) {  // a character begins
      if (branco) {
        if (n == caracteres) break;
        r += ' ';
        ++n;
        branco = false;
      }
      if (n == caracteres) break;
      ++n;
    }
    r += ch;
  }
  return r;
}

const std::string& Motivo(const ResumoExecucao& r) {
  static const std::string nenhum;
  switch (r.status) {
    case kStatusInterrompida: return r.parada;
    case kStatusSemServico: return r.primeiraFalhaTransmissao;
    case kStatusComFalhas: return r.primeiraFalha;
    default: return nenhum;
  }
}

ResumoExecucao LerLog(std::string_view log) {
  ResumoExecucao r;
  Leitor(log, r).Ler();
  return r;
}

std::string LogResumido(std::string_view log, size_t caracteres) {
  ResumoExecucao r;
  std::vector<string_view> documentos;
  Leitor(log, r, &documentos).Ler();
  std::string texto;
  texto.reserve(log.size() / 8);
  const char* resto = log.data();
  for (const string_view d : documentos) {
    texto.append(resto, d.data());
    texto += TextoCurto(d, caracteres);
    texto += "…";
    resto = d.data() + d.size();
    if (string_view(resto, static_cast<size_t>(log.data() + log.size() - resto)).substr(0, 2) != "\r\n") texto += "\r\n";
  }
  texto.append(resto, log.data() + log.size());
  return texto;
}

}  // namespace kiv::hospedeiro
