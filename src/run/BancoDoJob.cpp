/*
 * Copies the five Origem/Banco connection settings into a database object, one setter each.
 */
#include "run/BancoDoJob.h"

namespace kiv::run {

void ConfigurarBanco(db::TBD& bd, config::IXMLTBanco& banco) {
  bd.SetTipo(banco.Tipo());
  bd.SetHost(banco.Host());
  bd.SetDataBase(banco.DataBase());
  bd.SetUserName(banco.User());
  bd.SetPasswd(banco.Passwd());
}

}  // namespace kiv::run
