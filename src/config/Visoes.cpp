// The typed views of the configuration document, one class per element type.
#include <libxml/tree.h>

#include <stdexcept>
#include <string>

#include "config/KIVSchema.h"
#include "config/NoXml.h"

namespace kiv::config {
namespace {

// Each view holds only an NoXml; every getter goes to the DOM on each call, so nothing is cached
// and a value always reflects earlier setters.
class TXMLTBanco final : public IXMLTBanco {
 public:
  explicit TXMLTBanco(NoXml no) : no_(std::move(no)) {}
  std::string Tipo() override { return LerTexto(no_, "Tipo"); }
  std::string Host() override { return LerTexto(no_, "Host"); }
  std::string DataBase() override { return LerTexto(no_, "DataBase"); }
  std::string User() override { return LerTexto(no_, "User"); }
  std::string Passwd() override { return LerTexto(no_, "Passwd"); }
  std::string DMS() override { return LerTexto(no_, "DMS"); }
  void Set_Tipo(const std::string& v) override { GravarTexto(no_, "Tipo", v); }
  void Set_User(const std::string& v) override { GravarTexto(no_, "User", v); }
 private:
  NoXml no_;
};

class TXMLTResult final : public IXMLTResult {
 public:
  explicit TXMLTResult(NoXml no) : no_(std::move(no)) {}
  std::string Tipo() override { return LerTexto(no_, "Tipo"); }
  std::string Destino() override { return LerTexto(no_, "Destino"); }
  std::string Dados() override { return LerTexto(no_, "Dados"); }
  std::string Mascara() override { return LerTexto(no_, "Mascara"); }
  std::string Criptografia() override { return LerTexto(no_, "Criptografia"); }
  void Set_Tipo(const std::string& v) override { GravarTexto(no_, "Tipo", v); }
  void Set_Dados(const std::string& v) override { GravarTexto(no_, "Dados", v); }
 private:
  NoXml no_;
};

class TXMLTFtp final : public IXMLTFtp {
 public:
  explicit TXMLTFtp(NoXml no) : no_(std::move(no)) {}
  std::string Servidor() override { return LerTexto(no_, "Servidor"); }
  std::string Porta() override { return LerTexto(no_, "Porta"); }
  std::string Usuario() override { return LerTexto(no_, "Usuario"); }
  std::string Senha() override { return LerTexto(no_, "Senha"); }
  std::string CampoPasta() override { return LerTexto(no_, "CampoPasta"); }
  std::string PastaDestino() override { return LerTexto(no_, "PastaDestino"); }
  void Set_Usuario(const std::string& v) override { GravarTexto(no_, "Usuario", v); }
  void Set_Senha(const std::string& v) override { GravarTexto(no_, "Senha", v); }
 private:
  NoXml no_;
};

class TXMLTSoap final : public IXMLTSoap {
 public:
  explicit TXMLTSoap(NoXml no) : no_(std::move(no)) {}
  std::string Url() override { return LerTexto(no_, "Url"); }
  std::string Chave() override { return LerTexto(no_, "Chave"); }
  std::string Usuario() override { return LerTexto(no_, "Usuario"); }
  std::string Senha() override { return LerTexto(no_, "Senha"); }
  std::string Namespace() override { return LerTexto(no_, "Namespace"); }
  std::string Simultaneas() override { return LerTexto(no_, "Simultaneas"); }
  std::string Certificado() override { return LerTexto(no_, "Certificado"); }
  void Set_Url(const std::string& v) override { GravarTexto(no_, "Url", v); }
  void Set_Usuario(const std::string& v) override { GravarTexto(no_, "Usuario", v); }
  void Set_Senha(const std::string& v) override { GravarTexto(no_, "Senha", v); }
  void Set_Namespace(const std::string& v) override { GravarTexto(no_, "Namespace", v); }
  void Set_Certificado(const std::string& v) override { GravarTexto(no_, "Certificado", v); }
 private:
  NoXml no_;
};

class TXMLTAgendamento final : public IXMLTAgendamento {
 public:
  explicit TXMLTAgendamento(NoXml no) : no_(std::move(no)) {}
  std::string Tipo() override { return LerTexto(no_, "Tipo"); }
  std::string Ocorrencia() override { return LerTexto(no_, "Ocorrencia"); }
  std::string Horario() override { return LerTexto(no_, "Horario"); }
  std::string Intervalo() override { return LerTexto(no_, "Intervalo"); }
  void Set_Tipo(const std::string& v) override { GravarTexto(no_, "Tipo", v); }
  void Set_Horario(const std::string& v) override { GravarTexto(no_, "Horario", v); }
 private:
  NoXml no_;
};

class TXMLTOrigem final : public IXMLTOrigem {
 public:
  explicit TXMLTOrigem(NoXml no) : no_(std::move(no)) {}
  std::string Tipo() override { return LerTexto(no_, "Tipo"); }
  std::string Execute() override { return LerTexto(no_, "Execute"); }
  // Each call builds a fresh view over the Banco child, creating that child when absent; two calls
  // give distinct objects over the same node.
  std::shared_ptr<IXMLTBanco> Banco() override { return std::make_shared<TXMLTBanco>(Filho(no_, "Banco")); }
  std::shared_ptr<IXMLTResult> Result() override { return std::make_shared<TXMLTResult>(Filho(no_, "Result")); }
  void Set_Tipo(const std::string& v) override { GravarTexto(no_, "Tipo", v); }
 private:
  NoXml no_;
};

class TXMLTDestino final : public IXMLTDestino {
 public:
  explicit TXMLTDestino(NoXml no) : no_(std::move(no)) {}
  std::string Modulo() override { return LerTexto(no_, "Modulo"); }
  std::string Redir() override { return LerTexto(no_, "Redir"); }
  std::string Tipo() override { return LerTexto(no_, "Tipo"); }
  std::shared_ptr<IXMLTFtp> Ftp() override { return std::make_shared<TXMLTFtp>(Filho(no_, "Ftp")); }
  std::shared_ptr<IXMLTSoap> Soap() override { return std::make_shared<TXMLTSoap>(Filho(no_, "Soap")); }
  void Set_Tipo(const std::string& v) override { GravarTexto(no_, "Tipo", v); }
 private:
  NoXml no_;
};

class TXMLTCampo final : public IXMLTCampo {
 public:
  explicit TXMLTCampo(NoXml no) : no_(std::move(no)) {}
  // Sequencia is an attribute of Campo, unlike Nome and Valor, which are child elements; reading
  // it when absent adds Sequencia="" to the element.
  std::string Sequencia() override { return LerAtributo(no_, "Sequencia"); }
  std::string Nome() override { return LerTexto(no_, "Nome"); }
  std::string Valor() override { return LerTexto(no_, "Valor"); }
  void Set_Sequencia(const std::string& v) override { GravarAtributo(no_, "Sequencia", v); }
  void Set_Nome(const std::string& v) override { GravarTexto(no_, "Nome", v); }
  // Exposes the node so TXMLTCampos::Remove can find this item by node identity.
  xmlNodePtr No() const { return no_.no; }

 private:
  NoXml no_;
};

// The items of Campos are its Campo children in Campos's namespace, in document order.
class TXMLTCampos final : public IXMLTCampos {
 public:
  explicit TXMLTCampos(NoXml no) : no_(std::move(no)) {}

  int Count() override {
    int n = 0;
    // Only Campo children in Campos's namespace count; other elements or comments between them are
    // skipped, so an item's index can differ from its child position.
    for (xmlNodePtr f = no_.no->children; f; f = f->next) n += EhItem(f);
    return n;
  }
  // Index 0 is the first Campo child; a negative index or one past the last throws through Item.
  std::shared_ptr<IXMLTCampo> Campo(int indice) override { return Visao(Item(indice)); }
  std::shared_ptr<IXMLTCampo> Add() override {
    // Linking as the last child places the new item after every existing one, so its index equals
    // the old Count().
    xmlNodePtr novo = NovoItem();
    xmlAddChild(no_.no, novo);
    return Visao(novo);
  }
  std::shared_ptr<IXMLTCampo> Insert(int indice) override {
    xmlNodePtr novo = NovoItem();
    // An index in range puts the new item before the current holder, which shifts up; with 3 items
    // Insert(1) makes it index 1 and the old index 1 becomes 2. Any other index, negative or 5
    // alike, appends instead of throwing.
    if (xmlNodePtr antes = ItemOuNulo(indice))
      xmlAddPrevSibling(antes, novo);
    else
      xmlAddChild(no_.no, novo);
    return Visao(novo);
  }
  void Clear() override {
    while (Count() > 0) Delete(0);
  }
  void Delete(int indice) override {
    // Item throws before anything is unlinked when the index is out of range.
    xmlNodePtr item = Item(indice);
    xmlUnlinkNode(item);
    xmlFreeNode(item);
  }
  int Remove(const std::shared_ptr<IXMLTCampo>& item) override {
    // Only views made by these classes can be matched; any other implementation of IXMLTCampo
    // yields -1.
    auto* campo = dynamic_cast<TXMLTCampo*>(item.get());
    if (!campo) return -1;
    int indice = 0;
    for (xmlNodePtr f = no_.no->children; f; f = f->next) {
      if (!EhItem(f)) continue;
      // Matching is by node identity and the index counts only Campo items, so the returned value
      // is the index the item held before removal; a view over another list's node is never found
      // and yields -1.
      if (f == campo->No()) {
        Delete(indice);
        return indice;
      }
      ++indice;
    }
    return -1;
  }

 private:
  // Compares against the Campos element's namespace, so items made by NovoItem, which share its
  // xmlNs, always qualify.
  bool EhItem(xmlNodePtr f) const { return Casa(f, "Campo", NamespaceDe(no_.no)); }
  // The item at `indice` among the Campo children only; nullptr past the last (or below 0).
  xmlNodePtr ItemOuNulo(int indice) {
    int i = 0;
    for (xmlNodePtr f = no_.no->children; f; f = f->next)
      if (EhItem(f) && i++ == indice) return f;
    return nullptr;
  }
  xmlNodePtr Item(int indice) {
    if (xmlNodePtr f = ItemOuNulo(indice)) return f;
    throw ErroConfiguracao("List index out of bounds (" + std::to_string(indice) + ")");
  }
  // Built with the Campos element's own xmlNs so it counts as an item once linked; it has no
  // parent until Add or Insert links it.
  xmlNodePtr NovoItem() { return xmlNewDocNode(no_.documento->doc, no_.no->ns, BAD_CAST "Campo", nullptr); }
  // The new view shares the document through no_.documento, so the tree stays alive as long as any
  // item view does.
  std::shared_ptr<IXMLTCampo> Visao(xmlNodePtr f) { return std::make_shared<TXMLTCampo>(NoXml{no_.documento, f}); }

  NoXml no_;
};

class TXMLTSelecao final : public IXMLTSelecao {
 public:
  explicit TXMLTSelecao(NoXml no) : no_(std::move(no)) {}
  std::string Nome() override { return LerTexto(no_, "Nome"); }
  std::string Descricao() override { return LerTexto(no_, "Descricao"); }
  // Like every child accessor here, creates Origem in memory when the file lacks it, and returns a
  // new view on each call.
  std::shared_ptr<IXMLTOrigem> Origem() override { return std::make_shared<TXMLTOrigem>(Filho(no_, "Origem")); }
  std::shared_ptr<IXMLTDestino> Destino() override { return std::make_shared<TXMLTDestino>(Filho(no_, "Destino")); }
  std::shared_ptr<IXMLTCampos> Campos() override { return std::make_shared<TXMLTCampos>(Filho(no_, "Campos")); }
  std::shared_ptr<IXMLTAgendamento> Agendamento() override { return std::make_shared<TXMLTAgendamento>(Filho(no_, "Agendamento")); }
  void Set_Nome(const std::string& v) override { GravarTexto(no_, "Nome", v); }
 private:
  NoXml no_;
};

}  // namespace

// Does no check of its own; RaizTipada verifies that the node is the Selecao root in its namespace
// before calling it.
std::shared_ptr<IXMLTSelecao> NovaVisaoSelecao(NoXml no) { return std::make_shared<TXMLTSelecao>(std::move(no)); }

}  // namespace kiv::config
