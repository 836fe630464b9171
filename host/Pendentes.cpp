// The day's pending deliveries: written after each run from what the log says, listed on demand
// against the day's register, which is only read here (the run owns it).
#include "Pendentes.h"
#include "Sistema.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "comum/Texto.h"
#include "comum/Vocabulario.h"
#include "platform/PaginaCodigo.h"

namespace kiv::hospedeiro {
namespace {

// The length of the UTF-8 sequence that begins at `p`, or 0 when the bytes there are not one.
size_t SequenciaUtf8(std::string_view t, size_t p) {
  const size_t n = TamanhoUtf8(static_cast<unsigned char>(t[p]));
  if (n == 0 || p + n > t.size() || !plataforma::Utf8Valido(t.substr(p, n))) return 0;
  return n;
}

// A JSON string: quotes, backslashes and control characters escaped, a byte that is not part of
// valid UTF-8 replaced by U+FFFD, so that every line is valid JSON whatever the service said.
std::string Json(std::string_view t) {
  std::string r = "\"";
  for (size_t p = 0; p < t.size();) {
    const auto c = static_cast<unsigned char>(t[p]);
    const size_t n = SequenciaUtf8(t, p);
    if (n == 0) {
      r += "\\ufffd";
      ++p;
      continue;
    }
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c == '\n') {
      r += "\\n";
    } else if (c == '\r') {
      r += "\\r";
    } else if (c == '\t') {
      r += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      r += u;
    } else {
      r.append(t.substr(p, n));
    }
    p += n;
  }
  return r + "\"";
}

// Reads a line of the pending file: one JSON object whose values are strings. std::nullopt for
// anything else (a line cut short by a crash, a line someone edited).
class LeitorJson {
 public:
  explicit LeitorJson(std::string_view t) : t_(t) {}

  std::optional<std::map<std::string, std::string>> Objeto() {
    std::map<std::string, std::string> campos;
    Brancos();
    if (!Aceitar('{')) return std::nullopt;
    Brancos();
    if (Aceitar('}')) return Fim(campos);
    for (;;) {
      Brancos();
      auto nome = Texto();
      Brancos();
      if (!nome || !Aceitar(':')) return std::nullopt;
      Brancos();
      auto valor = Texto();
      if (!valor) return std::nullopt;
      campos[*nome] = std::move(*valor);
      Brancos();
      if (Aceitar('}')) return Fim(campos);
      if (!Aceitar(',')) return std::nullopt;
    }
  }

 private:
  std::optional<std::map<std::string, std::string>> Fim(std::map<std::string, std::string>& campos) {
    Brancos();
    if (p_ != t_.size()) return std::nullopt;
    return std::move(campos);
  }
  void Brancos() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\r')) ++p_;
  }
  bool Aceitar(char c) {
    if (p_ >= t_.size() || t_[p_] != c) return false;
    ++p_;
    return true;
  }
  std::optional<unsigned> Hex4() {
    if (p_ + 4 > t_.size()) return std::nullopt;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = t_[p_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return std::nullopt;
    }
    return v;
  }
  std::optional<std::string> Texto() {
    if (!Aceitar('"')) return std::nullopt;
    std::string r;
    while (p_ < t_.size()) {
      const char c = t_[p_++];
      if (c == '"') return r;
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        r += c;
        continue;
      }
      if (p_ >= t_.size()) return std::nullopt;
      switch (const char e = t_[p_++]) {
        case '"': case '\\': case '/': r += e; break;
        case 'b': r += '\b'; break;
        case 'f': r += '\f'; break;
        case 'n': r += '\n'; break;
        case 'r': r += '\r'; break;
        case 't': r += '\t'; break;
        case 'u': {
          auto cp = Hex4();
          if (!cp) return std::nullopt;
          if (*cp >= 0xD800 && *cp < 0xDC00 && p_ + 1 < t_.size() && t_[p_] == '\\' && t_[p_ + 1] == 'u') {
            p_ += 2;
            const auto baixo = Hex4();
            if (!baixo || *baixo < 0xDC00 || *baixo > 0xDFFF) return std::nullopt;
            cp = 0x10000 + ((*cp - 0xD800) << 10) + (*baixo - 0xDC00);
          } else if (*cp >= 0xD800 && *cp < 0xE000) {
            cp = 0xFFFD;
          }
          AnexarUtf8(r, static_cast<char32_t>(*cp));
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::string_view t_;
  size_t p_ = 0;
};

// The whole text of a file; std::nullopt when it does not exist.
std::optional<std::string> LerSeExistir(const std::string& caminho) {
  std::ifstream arquivo(caminho, std::ios::binary);
  if (!arquivo) {
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error(caminho + " cannot be read: " + std::strerror(errno));
  }
  std::ostringstream texto;
  texto << arquivo.rdbuf();
  if (arquivo.bad()) throw std::runtime_error(caminho + " cannot be read");
  return texto.str();
}

// The pairs (key, kind) a register file holds: its ROW elements' CHAVE_NFE and TIPO. Parsed in
// memory, with no network and no outside resource, and never written.
std::set<std::pair<std::string, std::string>> ParesDoRegistro(const std::string& arquivo) {
  std::set<std::pair<std::string, std::string>> pares;
  const auto conteudo = LerSeExistir(arquivo);
  if (!conteudo) return pares;
  using Documento = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
  const Documento doc(xmlReadMemory(conteudo->data(), static_cast<int>(conteudo->size()), arquivo.c_str(), nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                      xmlFreeDoc);
  if (!doc) throw std::runtime_error("the register " + arquivo + " cannot be read: not well-formed XML");
  auto atributo = [](xmlNode* no, const char* nome) {
    xmlChar* v = xmlGetProp(no, reinterpret_cast<const xmlChar*>(nome));
    std::string r = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return r;
  };
  // The rows may sit at any depth of the data packet; every ROW element counts.
  std::vector<xmlNode*> pilha = {xmlDocGetRootElement(doc.get())};
  while (!pilha.empty()) {
    xmlNode* no = pilha.back();
    pilha.pop_back();
    for (; no; no = no->next) {
      if (no->type != XML_ELEMENT_NODE) continue;
      if (xmlStrcmp(no->name, reinterpret_cast<const xmlChar*>("ROW")) == 0)
        pares.emplace(atributo(no, "CHAVE_NFE"), atributo(no, "TIPO"));
      if (no->children) pilha.push_back(no->children);
    }
  }
  return pares;
}

}  // namespace

std::string ArquivoPendentes(std::string_view registro) {
  const size_t barra = registro.find_last_of('/');
  const std::string pasta(registro.substr(0, barra == std::string_view::npos ? 0 : barra + 1));
  std::string nome(registro.substr(pasta.size()));
  using namespace vocabulario;
  if (nome.rfind(kPrefixoRegistro, 0) == 0) nome.replace(0, kPrefixoRegistro.size(), kPrefixoPendentes);
  if (nome.size() >= kExtensaoRegistro.size() && nome.ends_with(kExtensaoRegistro))
    nome.replace(nome.size() - kExtensaoRegistro.size(), kExtensaoRegistro.size(), kExtensaoPendentes);
  return pasta + nome;
}

std::string HoraIso(std::chrono::system_clock::time_point instante) {
  const HoraLocal h = Local(instante);
  const long desvio = h.desvioSegundos < 0 ? -h.desvioSegundos : h.desvioSegundos;
  char texto[48];
  std::snprintf(texto, sizeof texto, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", h.ano, h.mes, h.dia, h.hora,
                h.minuto, h.segundo, h.desvioSegundos < 0 ? '-' : '+', desvio / 3600, desvio / 60 % 60);
  return texto;
}

std::string LinhaPendente(const Pendencia& p, std::string_view hora) {
  return "{\"hora\":" + Json(hora) + ",\"chave\":" + Json(p.chave) + ",\"tipo\":" + Json(std::string(1, p.tipo)) +
         ",\"motivo\":" + Json(p.motivo) + "}";
}

void AnotarPendentes(const std::string& arquivo, const std::vector<Pendencia>& pendencias, std::string_view hora) {
  if (pendencias.empty()) return;
  std::string texto;
  for (const auto& p : pendencias) texto += LinhaPendente(p, hora) + "\n";
  // One write of whole lines at the end of the file: runs that end together never mix their lines.
  AcrescentarPendentes(arquivo, texto);
}

std::vector<Pendente> PendentesDoDia(const std::string& arquivoPendentes, const std::string& arquivoRegistro) {
  std::vector<Pendente> lista;
  const auto texto = LerSeExistir(arquivoPendentes);
  if (!texto) return lista;
  std::map<std::pair<std::string, std::string>, size_t> posicao;
  for (size_t p = 0; p < texto->size();) {
    size_t q = texto->find('\n', p);
    if (q == std::string::npos) q = texto->size();
    const auto campos = LeitorJson(std::string_view(*texto).substr(p, q - p)).Objeto();
    p = q + 1;
    if (!campos || !campos->count("chave") || !campos->count("tipo")) continue;
    auto valor = [&](const char* nome) {
      const auto i = campos->find(nome);
      return i == campos->end() ? std::string() : i->second;
    };
    Pendente item{valor("chave"), valor("tipo"), valor("hora"), valor("motivo")};
    const auto par = std::make_pair(item.chave, item.tipo);
    if (const auto i = posicao.find(par); i != posicao.end()) {
      lista[i->second] = std::move(item);  // the last attempt's time and reason
    } else {
      posicao.emplace(par, lista.size());
      lista.push_back(std::move(item));
    }
  }
  const auto registrados = ParesDoRegistro(arquivoRegistro);
  std::erase_if(lista, [&](const Pendente& item) { return registrados.count({item.chave, item.tipo}) > 0; });
  return lista;
}

}  // namespace kiv::hospedeiro
