#pragma once
// ErroHTTP: a failed exchange with the web service.
#include <stdexcept>

namespace kiv::soap {

// A failed exchange; what() is the message the run log shows.
class ErroHTTP : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kiv::soap
