// The Debian package as a site installs it: built from this tree with CPack, checked with
// lintian and systemd's own checkers, unpacked and installed into throw-away roots, and its
// program run from there on a job of its own, in the sandbox the service unit gives it.
#include <gtest/gtest.h>
#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/Ambiente.h"
#include "support/BancoFirebird.h"
#include "support/JobXml.h"
#include "support/ServicoSimulado.h"

namespace {

using kiv::teste::EscreverArquivo;
using kiv::teste::Existe;
using kiv::teste::LerArquivo;
using kiv::teste::Rodar;

std::string Linha(const std::string& texto, const std::string& inicio) {
  const size_t p = texto.find("\n" + inicio);
  return p == std::string::npos ? "" : texto.substr(p + 1, texto.find('\n', p + 1) - p - 1);
}

bool TemPrograma(const std::string& nome) {
  int status = -1;
  Rodar("command -v " + nome + " >/dev/null 2>&1", status);
  return status == 0;
}

// The package, built once per test program, and unpacked beside it.
struct Pacote {
  kiv::teste::PastaTemporaria pasta;
  std::string deb, raiz, erro;
};

const Pacote& ODeb() {
  static const std::unique_ptr<Pacote> p = [] {
    auto r = std::make_unique<Pacote>();
    int status = -1;
    const std::string saida = Rodar("'" KIV_CPACK_COMMAND "' -G DEB --config '" KIV_BUILD_DIR "/CPackConfig.cmake' -B '" +
                                        (r->pasta / "pacote") + "' 2>&1",
                                    status);
    for (const auto& f : std::filesystem::directory_iterator(r->pasta / "pacote"))
      if (f.path().extension() == ".deb") r->deb = f.path().string();
    if (status != 0 || r->deb.empty()) {
      r->erro = saida;
      return r;
    }
    r->raiz = r->pasta / "raiz";
    Rodar("dpkg-deb -x '" + r->deb + "' '" + r->raiz + "'", status);
    if (status != 0) r->erro = "dpkg-deb -x failed";
    return r;
  }();
  return *p;
}

// A job on an embedded Firebird database of one invoice, delivered to `url`.
std::string Job(const std::string& banco, const std::string& url) {
  kiv::teste::JobXml job;
  job.dataBase = banco;
  job.execute = "SELECT XML AS XML#NFE# FROM NFE";
  job.dados = "XMLNFE";
  job.url = url;
  return job.Texto();
}

void CriarBanco(const std::string& arquivo) {
  kiv::teste::BancoFirebird banco(arquivo, "UTF8");
  banco.Executar("CREATE TABLE NFE (ID INTEGER NOT NULL PRIMARY KEY, XML BLOB SUB_TYPE TEXT CHARACTER SET UTF8)");
  banco.Inserir("NFE", {"ID", "XML"}, {{"1", LerArquivo(kiv::teste::Fixture("nfeProc-3.10-indented.xml"))}});
  banco.Desligar();
}

// The shell command of the service's ExecStart= as systemd hands it to /bin/sh (dollar and
// percent signs unescaped, the instance filled in), with the state and log folders moved to
// `estado` and `logs`.
std::string ComandoDaUnidade(const std::string& unidade, const std::string& instancia, const std::string& programa,
                             const std::string& estado, const std::string& logs) {
  std::string linha = Linha("\n" + unidade, "ExecStart=").substr(std::string("ExecStart=").size());
  linha = std::regex_replace(linha, std::regex("%i"), instancia);
  linha = std::regex_replace(linha, std::regex("\\$\\$"), "$");
  linha = std::regex_replace(linha, std::regex("%%"), "%");
  linha = std::regex_replace(linha, std::regex("/var/lib/kivxmlvw"), estado);
  linha = std::regex_replace(linha, std::regex("/var/log/kivxmlvw"), logs);
  linha = std::regex_replace(linha, std::regex("/usr/bin/kivxmlvw"), programa);
  return linha;
}

std::string Hoje() {
  int status = -1;
  std::string d = Rodar("date +%Y%m%d", status);
  while (!d.empty() && d.back() == '\n') d.pop_back();
  return d;
}

TEST(Pacote, TheUnpackedProgramFindsItsPrivateLibraryAndRunsAJob) {
  const Pacote& p = ODeb();
  ASSERT_TRUE(p.erro.empty()) << p.erro;
  int status = -1;

  // The runtime packages of the linked libraries, and the embedded engine as a recommendation.
  const std::string info = "\n" + Rodar("dpkg-deb -I '" + p.deb + "'", status);
  ASSERT_EQ(status, 0);
  const std::string depende = Linha(info, " Depends: ");
  for (const char* d : {"adduser", "libcurl4", "libxml2", "libodbc2", "libfbclient2", "libstdc++6"})
    EXPECT_NE(depende.find(d), std::string::npos) << d << " in" << depende;
  EXPECT_EQ(Linha(info, " Recommends: "), " Recommends: firebird3.0-server-core, ca-certificates");
  EXPECT_EQ(Linha(info, " Maintainer: "), " Maintainer: KIVXmlVW maintainers <kivxmlvw@kivxmlvw.example.org>");
  std::string versao = Rodar("dpkg-deb -f '" + p.deb + "' Version", status);
  EXPECT_EQ(versao.substr(versao.find('-')), "-1\n");  // a Debian revision after the program's version
  versao = versao.substr(0, versao.find('-')) + "\n";

  for (const char* f : {"/usr/bin/kivxmlvw", "/usr/lib/kivxmlvw/libKIVXmlVW.so", "/usr/include/KIVXmlVW.h",
                        "/usr/share/doc/kivxmlvw/job-exemplo.xml", "/usr/share/doc/kivxmlvw/copyright",
                        "/usr/share/doc/kivxmlvw/changelog.Debian.gz", "/usr/share/man/man1/kivxmlvw.1.gz",
                        "/usr/lib/systemd/system/kivxmlvw@.service", "/usr/lib/systemd/system/kivxmlvw@.timer",
                        "/usr/lib/tmpfiles.d/kivxmlvw.conf", "/usr/lib/sysusers.d/kivxmlvw.conf"})
    EXPECT_TRUE(Existe(p.raiz + f)) << f;
  // Nowhere a program looks for shared libraries.
  EXPECT_FALSE(Existe(p.raiz + "/usr/lib/libKIVXmlVW.so"));
  // The binaries carry no compiler notes.
  const std::string secoes = Rodar("objdump -h '" + p.raiz + "/usr/bin/kivxmlvw' '" + p.raiz +
                                       "/usr/lib/kivxmlvw/libKIVXmlVW.so'",
                                   status);
  EXPECT_EQ(secoes.find(".comment"), std::string::npos);
  // The service runs the installed program on the job's folder.
  const std::string servico = "\n" + LerArquivo(p.raiz + "/usr/lib/systemd/system/kivxmlvw@.service");
  const std::string inicio = Linha(servico, "ExecStart=");
  EXPECT_NE(inicio.find("/$$1/job.xml"), std::string::npos) << inicio;
  EXPECT_EQ(inicio.substr(inicio.rfind("' ")), "' /usr/bin/kivxmlvw %i");

  const std::string programa = p.raiz + "/usr/bin/kivxmlvw";
  EXPECT_EQ(Rodar("'" + programa + "' --version", status), "kivxmlvw " + versao);
  EXPECT_EQ(status, 0);

  // One job from the unpacked folder: an embedded Firebird database and the stand-in.
  kiv::teste::PastaTemporaria pasta;
  kiv::teste::ServicoSimulado simulado;
  CriarBanco(pasta / "dms.fdb");
  EscreverArquivo(pasta / "job.xml", Job(pasta / "dms.fdb", simulado.Url()));
  const std::string log = Rodar("'" + programa + "' --quiet '" + (pasta / "job.xml") + "' 2>'" + (pasta / "resumo") + "'", status);
  const std::string resumo = LerArquivo(pasta / "resumo");
  EXPECT_EQ(status, 0) << resumo;
  EXPECT_EQ(log, "");
  EXPECT_EQ(resumo.rfind("kivxmlvw: 1 selected, 1 delivered as invoices, 0 as cancellations, ", 0), 0u) << resumo;
  EXPECT_EQ(simulado.Estado().requisicoes, 1);
}

TEST(Pacote, LintianFindsNoErrorOrWarning) {
  if (!TemPrograma("lintian")) GTEST_SKIP() << "lintian is not installed (scripts/install-deps.sh installs it)";
  const Pacote& p = ODeb();
  ASSERT_TRUE(p.erro.empty()) << p.erro;
  int status = -1;
  const std::string saida = Rodar("lintian --pedantic --display-info '" + p.deb + "' 2>&1", status);
  std::istringstream linhas(saida);
  std::string linha, problemas;
  for (std::string l; std::getline(linhas, l);)
    if (l.rfind("E: ", 0) == 0 || l.rfind("W: ", 0) == 0) problemas += l + "\n";
  EXPECT_EQ(problemas, "") << saida;
}

TEST(Pacote, TheUnitsPassSystemdsCheckAndTheServiceIsSandboxed) {
  if (!TemPrograma("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
  const Pacote& p = ODeb();
  ASSERT_TRUE(p.erro.empty()) << p.erro;
  kiv::teste::PastaTemporaria pasta;
  std::filesystem::copy(p.raiz + "/usr/lib/systemd/system/kivxmlvw@.service", pasta / "kivxmlvw@loja1.service");
  std::filesystem::copy(p.raiz + "/usr/lib/systemd/system/kivxmlvw@.timer", pasta / "kivxmlvw@loja1.timer");
  int status = -1;
  const std::string verificacao = Rodar("cd '" + pasta.Caminho() + "' && systemd-analyze verify --man=no "
                                        "./kivxmlvw@loja1.service ./kivxmlvw@loja1.timer 2>&1", status);
  EXPECT_EQ(status, 0) << verificacao;
  EXPECT_EQ(verificacao, "");

  // "Overall exposure level for kivxmlvw@loja1.service: 1.4 OK": at most 2.0.
  const std::string seguranca = Rodar("cd '" + pasta.Caminho() + "' && systemd-analyze security --offline=true "
                                      "./kivxmlvw@loja1.service 2>&1", status);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(seguranca, m, std::regex("Overall exposure level for [^:]+: ([0-9.]+)"))) << seguranca;
  EXPECT_LE(std::stod(m[1]), 2.0) << seguranca;
}

// The service's sandbox as far as it can be had without systemd: a private mount namespace in
// which every file system is read-only but the job's folder, its log folder and the database's
// folder (what StateDirectory=, LogsDirectory= and the Firebird drop-in's ReadWritePaths= open),
// and /tmp is private. The unit's own ExecStart= command runs the job there, in both layouts.
TEST(Pacote, AJobRunsUnderTheServicesReadOnlySandboxInBothLayouts) {
  int status = -1;
  Rodar("unshare --mount true 2>&1", status);
  if (status != 0) GTEST_SKIP() << "this machine does not permit a private mount namespace (unshare --mount)";
  const Pacote& p = ODeb();
  ASSERT_TRUE(p.erro.empty()) << p.erro;

  // Outside /tmp, which the sandbox replaces.
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string antes = tmpdir ? tmpdir : "";
  // /var/tmp: the build tree itself may lie under /tmp (a clone made with mktemp).
  setenv("TMPDIR", std::filesystem::is_directory("/var/tmp") ? "/var/tmp" : KIV_BUILD_DIR, 1);
  kiv::teste::PastaTemporaria pasta;
  antes.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", antes.c_str(), 1);

  kiv::teste::ServicoSimulado simulado;
  const std::string estado = pasta / "lib", logs = pasta / "log", dms = pasta / "dms";
  for (const std::string& d : {estado + "/loja1/Work", estado + "/Work", logs + "/loja1", logs + "/loja2", dms})
    std::filesystem::create_directories(d);
  CriarBanco(dms + "/dms.fdb");
  EscreverArquivo(estado + "/loja1/job.xml", Job(dms + "/dms.fdb", simulado.Url()));
  EscreverArquivo(estado + "/loja2.xml", Job(dms + "/dms.fdb", simulado.Url()));  // the older layout
  std::filesystem::create_directories(estado + "/loja2");  // as StateDirectory= makes it

  const std::string unidade = LerArquivo(p.raiz + "/usr/lib/systemd/system/kivxmlvw@.service");
  // The unpacked program too, since the sandbox hides /tmp.
  std::filesystem::copy(p.raiz + "/usr", pasta / "usr", std::filesystem::copy_options::recursive);
  const std::string programa = pasta / "usr/bin/kivxmlvw";
  auto rodar = [&](const std::string& instancia, const std::vector<std::string>& escrita, const std::string& usuario = "") {
    std::string montagens =
        "set -e; mount --make-rprivate /; "
        "for m in $(awk '{print $5}' /proc/self/mountinfo | grep -Ev '^/(proc|sys|dev)(/|$)' | sort -u); do "
        "mount -o remount,bind,ro \"$m\" 2>/dev/null || true; done; mount -t tmpfs tmpfs /tmp; ";
    // A bind mount keeps the read-only flag of the mount it comes from, so it is made writable
    // once more.
    for (const std::string& d : escrita) montagens += "mount --bind '" + d + "' '" + d + "'; mount -o remount,bind,rw '" + d + "'; ";
    const std::string comando = ComandoDaUnidade(unidade, instancia, programa, estado, logs);
    // The unit's environment: no lock folder of the test run's own, which the sandbox makes
    // read-only; and under the sanitizers no leak check, whose list of known leaks may lie under
    // the /tmp the sandbox hides.
    EscreverArquivo(pasta / "sandbox.sh", montagens + "touch '" + pasta.Caminho() +
                                              "/fora' 2>/dev/null && exit 99; unset FIREBIRD_LOCK; "
                                              "export ASAN_OPTIONS=detect_leaks=0; exec " + usuario + comando + "\n");
    return Rodar("unshare --mount sh '" + (pasta / "sandbox.sh") + "' 2>&1", status);
  };

  // The folder form: the job's own Work, the log appended to the day's file.
  std::string saida = rodar("loja1", {estado + "/loja1", logs + "/loja1", dms});
  EXPECT_EQ(status, 0) << saida;
  EXPECT_EQ(saida.rfind("kivxmlvw: 1 selected, 1 delivered as invoices, ", 0), 0u) << saida;
  EXPECT_EQ(simulado.Estado().requisicoes, 1);
  EXPECT_TRUE(Existe(estado + "/loja1/Work/NfeEnvVW_" + Hoje() + ".xml"));
  const std::string diario = logs + "/loja1/" + Hoje() + ".log";
  const std::string primeiro = LerArquivo(diario);
  EXPECT_NE(primeiro.find("Enviando Nfe: "), std::string::npos) << primeiro;
  // A second run of the day appends to the same file (and sends nothing again).
  saida = rodar("loja1", {estado + "/loja1", logs + "/loja1", dms});
  EXPECT_EQ(status, 0) << saida;
  EXPECT_EQ(LerArquivo(diario).substr(0, primeiro.size()), primeiro);
  EXPECT_GT(LerArquivo(diario).size(), primeiro.size());
  EXPECT_EQ(simulado.Estado().requisicoes, 1);

  // The older layout: its file beside the shared Work, and one line on how to move it.
  saida = rodar("loja2", {estado + "/loja2", estado + "/Work", logs + "/loja2", dms});
  EXPECT_EQ(status, 0) << saida;
  EXPECT_EQ(saida.rfind("kivxmlvw: " + estado + "/loja2.xml is the older layout; to move it: cp -a " + estado + "/Work " +
                            estado + "/loja2/ && mv " + estado + "/loja2.xml " + estado + "/loja2/job.xml\n",
                        0),
            0u)
      << saida;
  EXPECT_TRUE(Existe(estado + "/Work/NfeEnvVW_" + Hoje() + ".xml"));
  EXPECT_FALSE(Existe(pasta / "fora"));

  // As the service's user, not root: the job and log folders are the user's (as StateDirectory=
  // and LogsDirectory= hand them over), the embedded database file belongs to the group firebird
  // and the run has that group (the README's drop-in: SupplementaryGroups=firebird).
  const group* firebird = getgrnam("firebird");
  if (!TemPrograma("setpriv") || !firebird) GTEST_SKIP() << "setpriv or the group firebird is missing: not run as another user";
  const std::string gid = std::to_string(firebird->gr_gid);
  Rodar("chmod 755 '" + pasta.Caminho() + "' && setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" +
            pasta.Caminho() + "' 2>&1",
        status);
  if (status != 0) GTEST_SKIP() << "the build folder is closed to other users: not run as another user";
  std::filesystem::create_directories(estado + "/loja3");
  std::filesystem::create_directories(logs + "/loja3");
  EscreverArquivo(estado + "/loja3/job.xml", Job(dms + "/dms.fdb", simulado.Url()));
  saida = Rodar("chmod 755 '" + estado + "' '" + logs + "' && chown -R 65534:65534 '" + estado +
                    "/loja3' '" + logs + "/loja3' && chmod 600 '" + estado + "/loja3/job.xml' && chown -R 0:" + gid + " '" + dms +
                    "' && chmod 2770 '" + dms + "' && chmod 660 '" + dms + "/dms.fdb' 2>&1",
                status);
  ASSERT_EQ(status, 0) << saida;
  saida = rodar("loja3", {estado + "/loja3", logs + "/loja3", dms},
                // (a leak check under the sanitizers could not read its list of known leaks as
                // this user)
                "setpriv --reuid=65534 --regid=65534 --groups=" + gid + " env ASAN_OPTIONS=detect_leaks=0 ");
  EXPECT_EQ(status, 0) << saida;
  EXPECT_EQ(saida.rfind("kivxmlvw: 1 selected, 1 delivered as invoices, ", 0), 0u) << saida;
  EXPECT_TRUE(Existe(estado + "/loja3/Work/NfeEnvVW_" + Hoje() + ".xml"));
}

// What is under `raiz`, one path a line, sorted, without dpkg's own records.
std::string Conteudo(const std::string& raiz) {
  int status = -1;
  return Rodar("cd '" + raiz + "' && find . -mindepth 1 ! -path './var/lib/dpkg*' ! -type d -o -type d -empty "
               "! -path './var/lib/dpkg*' | sort",
               status);
}

// Install, upgrade and purge as an admin would, into a throw-away root (dpkg --root; the
// maintainer scripts run on this machine with DPKG_ROOT naming the root), with the leftovers of
// a site in between: jobs in both layouts, logs, an enabled timer, and version 1.0.0's folders
// behind systemd's links for a dynamic user.
TEST(Pacote, InstallUpgradeAndPurgeKeepOnlyTheAdminsJobFolders) {
  if (!TemPrograma("dpkg")) GTEST_SKIP() << "dpkg is not installed";
  if (geteuid() != 0) GTEST_SKIP() << "not root: the maintainer scripts make a user and hand folders over";
  const Pacote& p = ODeb();
  ASSERT_TRUE(p.erro.empty()) << p.erro;
  kiv::teste::PastaTemporaria pasta;
  const std::string r = pasta / "raiz";
  for (const char* d : {"/var/lib/dpkg/info", "/var/lib/dpkg/updates", "/var/lib/dpkg/triggers", "/etc", "/var/log"})
    std::filesystem::create_directories(r + d);
  EscreverArquivo(r + "/var/lib/dpkg/status", "");
  EscreverArquivo(r + "/var/lib/dpkg/available", "");
  int status = -1;
  const std::string dpkg = "dpkg --root='" + r + "' --log=/dev/null --force-script-chrootless --force-depends "
                           "--force-not-root ";

  // The same package as an older version, to upgrade from.
  const std::string antigo = pasta / "antigo.deb";
  std::string saida = Rodar("dpkg-deb -R '" + p.deb + "' '" + (pasta / "x") + "' && sed -i 's/^Version: .*/Version: 1.0.0-0/' '" +
                                (pasta / "x/DEBIAN/control") + "' && dpkg-deb -b '" + (pasta / "x") + "' '" + antigo + "' 2>&1",
                            status);
  ASSERT_EQ(status, 0) << saida;
  saida = Rodar(dpkg + "-i '" + antigo + "' 2>&1", status);
  ASSERT_EQ(status, 0) << saida;

  // What a site has after a while: version 1.0.0's state behind systemd's links, a job in the
  // folder layout, its log and its enabled timer.
  const std::string privado = r + "/var/lib/private/kivxmlvw";
  std::filesystem::create_directories(privado + "/Work");
  EscreverArquivo(privado + "/loja2.xml", "<Selecao/>");
  EscreverArquivo(privado + "/Work/NfeEnvVW_20261201.xml", "registro");
  std::filesystem::create_directory_symlink("private/kivxmlvw", r + "/var/lib/kivxmlvw");
  std::filesystem::create_directories(r + "/var/log/private/kivxmlvw");
  EscreverArquivo(r + "/var/log/private/kivxmlvw/loja2.log", "log");
  std::filesystem::create_directory_symlink("private/kivxmlvw", r + "/var/log/kivxmlvw");

  saida = Rodar(dpkg + "-i '" + p.deb + "' 2>&1", status);
  ASSERT_EQ(status, 0) << saida;
  // The upgrade brought the older folders back to their place.
  EXPECT_FALSE(std::filesystem::is_symlink(r + "/var/lib/kivxmlvw"));
  EXPECT_TRUE(Existe(r + "/var/lib/kivxmlvw/Work/NfeEnvVW_20261201.xml"));
  EXPECT_TRUE(Existe(r + "/var/log/kivxmlvw/loja2.log"));
  if (TemPrograma("systemd-sysusers")) {
    EXPECT_NE(("\n" + LerArquivo(r + "/etc/passwd")).find("\nkivxmlvw:"), std::string::npos);
  }

  std::filesystem::create_directories(r + "/var/lib/kivxmlvw/loja1/Work");
  EscreverArquivo(r + "/var/lib/kivxmlvw/loja1/job.xml", "<Selecao/>");
  EscreverArquivo(r + "/var/lib/kivxmlvw/loja1/Work/NfeEnvVW_20261213.xml", "registro");
  std::filesystem::create_directories(r + "/var/lib/kivxmlvw/loja2");  // made by StateDirectory=
  std::filesystem::create_directories(r + "/var/log/kivxmlvw/loja1");
  EscreverArquivo(r + "/var/log/kivxmlvw/loja1/20261213.log", "log");
  std::filesystem::create_directories(r + "/etc/systemd/system/timers.target.wants");
  std::filesystem::create_symlink("/usr/lib/systemd/system/kivxmlvw@.timer",
                                  r + "/etc/systemd/system/timers.target.wants/kivxmlvw@loja1.timer");

  saida = Rodar(dpkg + "--purge kivxmlvw 2>&1", status);
  ASSERT_EQ(status, 0) << saida;
  EXPECT_NE(saida.find("kivxmlvw: the job folders and files in /var/lib/kivxmlvw were kept: they are yours and hold "
                       "database passwords; remove them when no longer needed\n"),
            std::string::npos)
      << saida;
  // What is left: the admin's job files and the folder job's register, the user, and the
  // folders dpkg never owned.
  // (systemd-sysusers' user databases aside)
  const std::string resto = std::regex_replace(Conteudo(r), std::regex("\\./etc/(passwd|group|shadow|gshadow|\\.pwd\\.lock)-?\n"), "");
  EXPECT_EQ(resto,
            "./etc/systemd/system/timers.target.wants\n"
            "./var/lib/kivxmlvw/loja1/Work/NfeEnvVW_20261213.xml\n"
            "./var/lib/kivxmlvw/loja1/job.xml\n"
            "./var/lib/kivxmlvw/loja2.xml\n"
            "./var/lib/private\n"
            "./var/log/private\n");
}

// The retention rule as systemd-tmpfiles applies it once a day: registers, pending lists and
// logs older than 90 days go; lock files, job files and newer files stay.
TEST(Pacote, RetentionRemovesOnlyOldRegistersPendingListsAndLogs) {
  if (!TemPrograma("systemd-tmpfiles")) GTEST_SKIP() << "systemd-tmpfiles is not installed (package systemd)";
  const Pacote& p = ODeb();
  ASSERT_TRUE(p.erro.empty()) << p.erro;
  kiv::teste::PastaTemporaria pasta;
  const std::string r = pasta / "raiz";
  std::filesystem::create_directories(r + "/usr/lib/tmpfiles.d");
  std::filesystem::copy(p.raiz + "/usr/lib/tmpfiles.d/kivxmlvw.conf", r + "/usr/lib/tmpfiles.d/kivxmlvw.conf");
  const std::vector<std::pair<std::string, bool>> arquivos = {  // path, old
      {"/var/lib/kivxmlvw/loja1/job.xml", true},
      {"/var/lib/kivxmlvw/loja1/Work/NfeEnvVW_20260101.xml", true},
      {"/var/lib/kivxmlvw/loja1/Work/NfePendVW_20260101.jsonl", true},
      {"/var/lib/kivxmlvw/loja1/Work/NfeEnvVW.lock", true},
      {"/var/lib/kivxmlvw/loja1/Work/NfeEnvVW.execucao.lock", true},
      {"/var/lib/kivxmlvw/loja1/Work/NfeEnvVW_20261210.xml", false},
      {"/var/lib/kivxmlvw/loja2.xml", true},
      {"/var/lib/kivxmlvw/Work/NfeEnvVW_20260101.xml", true},
      {"/var/lib/kivxmlvw/Work/NfeEnvVW.lock", true},
      {"/var/log/kivxmlvw/loja1/20260101.log", true},
      {"/var/log/kivxmlvw/loja1/20261210.log", false},
  };
  std::string toque;
  for (const auto& [f, velho] : arquivos) {
    std::filesystem::create_directories(std::filesystem::path(r + f).parent_path());
    EscreverArquivo(r + f, "x");
    if (velho) toque += " '" + r + f + "'";
  }
  int status = -1;
  std::string saida = Rodar("touch -d '100 days ago'" + toque + " 2>&1", status);
  ASSERT_EQ(status, 0) << saida;
  saida = Rodar("systemd-tmpfiles --clean --root='" + r + "' 2>&1", status);
  EXPECT_EQ(status, 0) << saida;
  EXPECT_EQ(Conteudo(r),
            "./usr/lib/tmpfiles.d/kivxmlvw.conf\n"
            "./var/lib/kivxmlvw/Work/NfeEnvVW.lock\n"
            "./var/lib/kivxmlvw/loja1/Work/NfeEnvVW.execucao.lock\n"
            "./var/lib/kivxmlvw/loja1/Work/NfeEnvVW.lock\n"
            "./var/lib/kivxmlvw/loja1/Work/NfeEnvVW_20261210.xml\n"
            "./var/lib/kivxmlvw/loja1/job.xml\n"
            "./var/lib/kivxmlvw/loja2.xml\n"
            "./var/log/kivxmlvw/loja1/20261210.log\n");
}

}  // namespace
