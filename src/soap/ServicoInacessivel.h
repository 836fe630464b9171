#pragma once
// A service that several exchanges in a row could not even reach (its name did not resolve, or
// the connection was refused or timed out) is taken for unreachable for the rest of the run: the
// remaining deliveries fail at once with the same reason instead of each waiting for its own
// time-out, and go with the next run. An exchange that reached the service starts the count over;
// one that failed after its request went out never counts.
#include <cstddef>
#include <string>

namespace kiv::soap {

class TServicoInacessivel {
 public:
  // How many exchanges in a row must fail to reach the service.
  static constexpr size_t kTentativas = 3;

  // The outcome of an exchange: whether it failed without reaching the service, and why.
  void Registrar(bool semConexao, const std::string& motivo);
  // Whether the remaining deliveries are not to be tried.
  bool Inacessivel() const { return seguidas_ >= kTentativas; }
  // The failure line's reason for a delivery that is not tried.
  std::string MotivoNaoTentado() const;

 private:
  size_t seguidas_ = 0;
  std::string motivo_;
};

}  // namespace kiv::soap
