#!/usr/bin/env python3
"""Stand-in of the AAKOnLine dealer web service, for the tests, the benchmarks and the demo.

Listens on 127.0.0.1 only: http on --porta (0 picks a free port) and, with --https, https on
--porta-https with a self-signed certificate made at start-up. It also holds a port that is bound
but not listening, so a connection to it is refused ("closed port").

When it is ready it prints one line on stdout (and into --arquivo-portas when given):
    http=<port> https=<port or 0> fechada=<port>

Every request except those under /_control/ is recorded (method, path, headers, body) as one
file per request in --registro DIR: NNNNNN.txt holding
    KIV-STANDIN seq=<n> conexao=<id> esquema=<http|https>
    <METHOD> <path> <version>
    <Name>: <value>          (one line per header, as received)
    <empty line>
    <body bytes, exactly as received>
Lines end with CR LF. The file is complete before the reply goes out.

Behaviour (start-up options, or at run time through a control request):
    modo=aceitar    CodRetorno 100                             (default)
    modo=rejeitar   another code (codigo, default 215) and a message
    modo=ns2        accepted, with the ns2: prefix on every element
    modo=falha500   status 500, a SOAP fault without CodRetorno
    modo=404        status 404 Not Found, text/html
    modo=html       status 200, Content-Type text/html
    modo=latin1     accepted, the reply in ISO-8859-1 with the charset declared
    modo=parar      reads the request, then says nothing for `atraso` seconds (default 30),
                    then answers as aceitar if the client is still there
    modo=fechar     reads the request and closes the connection without a reply
    modo=gotejar    accepted, but the reply body trickles out 4 bytes a second
  Overrides for any mode: codigo, mensagem ("{chave}" becomes the document's access key),
  charset (the reply's encoding), declarar (where the charset is declared: ambos, cabecalho,
  xml, nenhum), status, tipo_conteudo, corpo (the whole reply body), atraso (seconds to wait
  before answering, any mode), remover (a file deleted before answering, so a test can take a
  file away from a client at a known point of its run), atraso_maximo (a random wait of up to
  that many seconds before answering, so that concurrent requests are answered out of order).

Control requests (form-encoded bodies, keys as above):
    POST /_control/modo     the default behaviour from now on
    POST /_control/fila     one behaviour per line, used by the next requests in turn
    POST /_control/chave    one behaviour per line, each with chave=<access key>: the behaviour of
                            every request carrying that document, whatever its turn
    POST /_control/limpar   removes the records, zeroes the counters, empties the queue and
                            goes back to the start-up behaviour
    GET  /_control/estado   "requisicoes=<n> conexoes=<n>": recorded requests, and the
                            connections that carried them

Stops on SIGTERM or SIGINT, and with --vigiar-stdin also when its standard input closes (so it
never outlives the process that started it).

A service in trouble (more modes, same overrides):
    modo=falha500soap11  status 500, text/xml, a SOAP 1.1 fault whose faultstring is the message
    modo=html500         status 500, text/html; charset=utf-8, an error page whose title is the
                         message (its accented letters written as HTML entities)
    modo=gzip            accepted, the reply compressed with gzip although the request did not
                         ask for it (Content-Encoding: gzip)
"""

import argparse
import gzip
import html.entities
import http.server
import os
import random
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from xml.sax.saxutils import escape

NS_SOAP = "http://www.w3.org/2003/05/soap-envelope"
NS_AAK = "http://aakonline.kivxmlvw/aakonline/aakonline"

PADROES = {
    "aceitar": {"codigo": "100", "mensagem": "Lote recebido com sucesso"},
    "rejeitar": {"codigo": "215", "mensagem": "Rejeição: falha no schema XML"},
    "ns2": {"codigo": "100", "mensagem": "Lote recebido com sucesso"},
    "falha500": {"status": "500", "mensagem": "Erro interno do servidor"},
    "404": {"status": "404", "tipo_conteudo": "text/html"},
    "html": {"tipo_conteudo": "text/html"},
    "latin1": {"codigo": "100", "mensagem": "Recepção concluída, não há pendências", "charset": "ISO-8859-1"},
    "parar": {"atraso": "30"},
    "fechar": {},
    "gotejar": {"codigo": "100", "mensagem": "Lote recebido com sucesso"},
}
CHAVES = ("modo", "codigo", "mensagem", "charset", "declarar", "status", "tipo_conteudo", "corpo", "atraso",
          "remover", "atraso_maximo")


def comportamento(valores):
    """A complete behaviour from the given keys; what is missing comes from the mode."""
    modo = valores.get("modo") or "aceitar"
    if modo not in PADROES:
        raise ValueError("modo desconhecido: " + modo)
    c = {"modo": modo, "codigo": "100", "mensagem": "", "charset": "utf-8", "declarar": "ambos",
         "status": "200", "tipo_conteudo": "", "corpo": None, "atraso": "0", "remover": "", "atraso_maximo": "0"}
    c.update(PADROES[modo])
    for k in CHAVES:
        if k in valores and valores[k] is not None and k != "modo":
            c[k] = valores[k]
    return c


def de_formulario(texto):
    pares = urllib.parse.parse_qs(texto, keep_blank_values=True)
    return {k: v[-1] for k, v in pares.items()}


def chave_do_documento(corpo):
    m = re.search(r"<chNFe>([^<]*)</chNFe>", corpo) or re.search(r'Id="NFe([0-9]{1,44})', corpo)
    return m.group(1) if m else ""


class Estado:
    def __init__(self, registro, inicial):
        self.trava = threading.Lock()
        self.registro = registro
        self.inicial = inicial
        self.padrao = inicial
        self.fila = []
        self.por_chave = {}
        self.requisicoes = 0
        self.conexoes = 0

    def proximo(self, corpo):
        with self.trava:
            if self.por_chave:
                regra = self.por_chave.get(chave_do_documento(corpo.decode("utf-8", "replace")))
                if regra:
                    return regra
            return self.fila.pop(0) if self.fila else self.padrao

    def registrar(self, tratador, corpo):
        # The record is written under the lock too: a clear (limpar) that comes meanwhile neither
        # meets a half-written record nor leaves one of the requests before it behind.
        with self.trava:
            if tratador.conexao_id is None:
                self.conexoes += 1
                tratador.conexao_id = self.conexoes
            self.requisicoes += 1
            seq = self.requisicoes
            if not self.registro:
                return
            linhas = ["KIV-STANDIN seq=%d conexao=%d esquema=%s" % (seq, tratador.conexao_id, tratador.server.esquema),
                      tratador.requestline]
            linhas += ["%s: %s" % (k, v) for k, v in tratador.headers.items()]
            dados = ("\r\n".join(linhas) + "\r\n\r\n").encode("latin-1", "replace") + corpo
            final = os.path.join(self.registro, "%06d.txt" % seq)
            with open(final + ".tmp", "wb") as f:
                f.write(dados)
            os.replace(final + ".tmp", final)

    def limpar(self):
        with self.trava:
            self.requisicoes = 0
            self.conexoes = 0
            self.fila = []
            self.por_chave = {}
            self.padrao = self.inicial
            if self.registro:
                for nome in os.listdir(self.registro):
                    os.remove(os.path.join(self.registro, nome))


def resposta_soap(c, corpo_pedido):
    """Status, content type and body bytes of a reply (and extra headers, for some modes)."""
    if c["modo"] in MODOS_PROBLEMA:
        return resposta_problema(c, corpo_pedido)
    charset = c["charset"]
    declarar = c["declarar"]
    if c["corpo"] is not None:
        texto = c["corpo"]
    else:
        mensagem = c["mensagem"]
        if "{chave}" in mensagem:
            mensagem = mensagem.replace("{chave}", chave_do_documento(corpo_pedido.decode("utf-8", "replace")))
        mensagem = escape(mensagem)
        decl = '<?xml version="1.0" encoding="%s"?>' % charset if declarar in ("ambos", "xml") else '<?xml version="1.0"?>'
        if c["modo"] in ("404", "html"):
            texto = "<html><head><title>AAKOnLine</title></head><body><h1>%s</h1></body></html>" % (
                "Not Found" if c["modo"] == "404" else "Manutenção programada")
        elif c["modo"] == "falha500":
            texto = (decl + '<soap:Envelope xmlns:soap="%s"><soap:Body><soap:Fault><soap:Code><soap:Value>'
                     "soap:Receiver</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt-BR\">%s"
                     "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>") % (NS_SOAP, mensagem)
        else:
            p = "ns2:" if c["modo"] == "ns2" else ""
            xmlns = ' xmlns:ns2="%s"' % NS_AAK if p else ' xmlns="%s"' % NS_AAK
            texto = (decl + '<soap:Envelope xmlns:soap="%s"><soap:Body><%sEnviaXMLResponse%s><%sEnviaXMLResult>'
                     "<%sCodRetorno>%s</%sCodRetorno><%sMsgRetorno>%s</%sMsgRetorno>"
                     "</%sEnviaXMLResult></%sEnviaXMLResponse></soap:Body></soap:Envelope>") % (
                NS_SOAP, p, xmlns, p, p, escape(c["codigo"]), p, p, mensagem, p, p, p)
    tipo = c["tipo_conteudo"]
    if not tipo:
        base = "application/soap+xml" if c["modo"] == "falha500" else "text/xml"
        tipo = base + ("; charset=" + charset if declarar in ("ambos", "cabecalho") else "")
    return int(c["status"]), tipo, texto.encode(charset, "replace")


# --- A service in trouble: a SOAP 1.1 fault, an HTML error page with status 500, an accepted
# reply compressed although nobody asked for it. ---

MODOS_PROBLEMA = {
    "falha500soap11": {"status": "500",
                       "mensagem": "Server was unable to process request. ---> Object reference not set."},
    "html500": {"status": "500", "mensagem": "Serviço indisponível"},
    "gzip": {"codigo": "100", "mensagem": "Lote recebido com sucesso"},
}
PADROES.update(MODOS_PROBLEMA)


def resposta_problema(c, corpo_pedido):
    """Status, content type, body bytes and extra headers of a reply of a service in trouble."""
    mensagem = c["mensagem"]
    if c["modo"] == "gzip":
        status, tipo, corpo = resposta_soap(dict(c, modo="aceitar"), corpo_pedido)
        return status, tipo, gzip.compress(corpo), [("Content-Encoding", "gzip")]
    if c["modo"] == "html500":
        titulo = "".join("&%s;" % html.entities.codepoint2name[ord(ch)] if ord(ch) in html.entities.codepoint2name
                         else ch for ch in mensagem)
        texto = ("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>\n  %s\n</title>\n</head>\n"
                 "<body><h1>Erro 500</h1></body>\n</html>\n") % titulo
        tipo = c["tipo_conteudo"] or "text/html; charset=utf-8"
        return int(c["status"]), tipo, texto.encode("utf-8"), []
    texto = ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">'
             "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode><faultstring>%s</faultstring><detail/>"
             "</soap:Fault></soap:Body></soap:Envelope>") % escape(mensagem)
    tipo = c["tipo_conteudo"] or "text/xml; charset=utf-8"
    return int(c["status"]), tipo, texto.encode("utf-8"), []


class Tratador(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # TCP_NODELAY: a keep-alive post must not wait 40 ms
    timeout = 300

    def version_string(self):
        return "AAKOnLineStandIn/1.0"

    def setup(self):
        super().setup()
        self.conexao_id = None

    def log_message(self, formato, *args):
        if self.server.verboso:
            super().log_message(formato, *args)

    def ler_corpo(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            partes = []
            while True:
                tamanho = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if tamanho == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(partes)
                partes.append(self.rfile.read(tamanho))
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def enviar(self, status, tipo, corpo, extras=()):
        self.send_response(status)
        if tipo:
            self.send_header("Content-Type", tipo)
        for nome, valor in extras:
            self.send_header(nome, valor)
        self.send_header("Content-Length", str(len(corpo)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(corpo)

    def tratar(self):
        corpo = self.ler_corpo()
        estado = self.server.estado
        if self.path.startswith("/_control/"):
            return self.controlar(estado, corpo.decode("utf-8", "replace"))
        c = estado.proximo(corpo)
        estado.registrar(self, corpo)
        if c["remover"]:
            try:
                os.remove(c["remover"])
            except OSError:
                pass
        atraso = float(c["atraso"] or 0) + random.uniform(0, float(c["atraso_maximo"] or 0))
        if atraso > 0:
            time.sleep(atraso)
        if c["modo"] == "fechar":
            self.close_connection = True
            return
        try:
            if c["modo"] == "gotejar":
                self.gotejar(*resposta_soap(c, corpo))
            else:
                self.enviar(*resposta_soap(c, corpo))
        except OSError:
            self.close_connection = True  # the client gave up while we stalled

    def gotejar(self, status, tipo, corpo):
        """The headers at once, then the body 4 bytes a second, for as long as the client reads."""
        self.send_response(status)
        self.send_header("Content-Type", tipo)
        self.send_header("Content-Length", str(len(corpo)))
        self.end_headers()
        self.wfile.flush()
        for i in range(0, len(corpo), 4):
            self.wfile.write(corpo[i:i + 4])
            self.wfile.flush()
            time.sleep(1)

    def controlar(self, estado, texto):
        acao = self.path[len("/_control/"):].split("?")[0]
        try:
            if acao == "modo":
                novo = comportamento(de_formulario(texto))
                with estado.trava:
                    estado.padrao = novo
            elif acao == "fila":
                novos = [comportamento(de_formulario(l)) for l in texto.splitlines() if l.strip()]
                with estado.trava:
                    estado.fila.extend(novos)
            elif acao == "chave":
                regras = {}
                for l in texto.splitlines():
                    if l.strip():
                        valores = de_formulario(l)
                        regras[valores.get("chave", "")] = comportamento(valores)
                with estado.trava:
                    estado.por_chave.update(regras)
            elif acao == "limpar":
                estado.limpar()
            elif acao != "estado":
                return self.enviar(404, "text/plain", b"controle desconhecido\n")
        except ValueError as e:
            return self.enviar(400, "text/plain", (str(e) + "\n").encode())
        with estado.trava:
            linha = "requisicoes=%d conexoes=%d\n" % (estado.requisicoes, estado.conexoes)
        self.enviar(200, "text/plain", linha.encode())

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = tratar


class Servidor(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    esquema = "http"


class ServidorHttps(Servidor):
    esquema = "https"

    def finish_request(self, request, client_address):
        # The TLS handshake happens on the connection's own thread, never in the accept loop.
        request.settimeout(30)
        try:
            seguro = self.contexto.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(seguro, client_address, self)
        finally:
            seguro.close()


def contexto_tls(publico=""):
    """A server context with a self-signed certificate made now, valid for 127.0.0.1 and
    localhost; its key is gone at return, the certificate is copied to `publico` when named (a
    client can pin it)."""
    with tempfile.TemporaryDirectory(prefix="standin-tls-") as pasta:
        chave, cert = os.path.join(pasta, "chave.pem"), os.path.join(pasta, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", chave, "-out", cert, "-days", "7", "-subj", "/CN=aakonline.standin",
                        "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, chave)
        if publico:
            shutil.copyfile(cert, publico)
        return ctx


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--porta", type=int, default=0)
    ap.add_argument("--https", action="store_true")
    ap.add_argument("--porta-https", type=int, default=0)
    ap.add_argument("--certificado", default="", help="where to copy the https certificate")
    ap.add_argument("--registro", default="", help="folder for the request records (none: not recorded)")
    ap.add_argument("--arquivo-portas", default="")
    ap.add_argument("--vigiar-stdin", action="store_true")
    ap.add_argument("--verboso", action="store_true")
    for k in CHAVES:
        ap.add_argument("--" + k.replace("_", "-"), dest=k, default=None)
    args = ap.parse_args()

    estado = Estado(args.registro, comportamento({k: getattr(args, k) for k in CHAVES}))
    if args.registro:
        os.makedirs(args.registro, exist_ok=True)
    servidores = [Servidor(("127.0.0.1", args.porta), Tratador)]
    if args.https:
        s = ServidorHttps(("127.0.0.1", args.porta_https), Tratador)
        s.contexto = contexto_tls(args.certificado)
        servidores.append(s)
    for s in servidores:
        s.estado = estado
        s.verboso = args.verboso
        threading.Thread(target=s.serve_forever, daemon=True).start()
    # Bound and never listening: a connection to it is refused.
    fechada = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    fechada.bind(("127.0.0.1", 0))

    linha = "http=%d https=%d fechada=%d" % (servidores[0].server_address[1],
                                            servidores[1].server_address[1] if args.https else 0,
                                            fechada.getsockname()[1])
    if args.arquivo_portas:
        with open(args.arquivo_portas + ".tmp", "w") as f:
            f.write(linha + "\n")
        os.replace(args.arquivo_portas + ".tmp", args.arquivo_portas)
    print(linha, flush=True)

    fim = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: fim.set())
    signal.signal(signal.SIGINT, lambda *_: fim.set())
    if args.vigiar_stdin:
        def vigiar():
            while sys.stdin.buffer.read(4096):
                pass
            fim.set()
        threading.Thread(target=vigiar, daemon=True).start()
    while not fim.wait(1):
        pass
    # Straight out: the daemon threads (stdin reader, open connections) must not hold up the end.
    sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    main()
