// Where a completed evaluation goes besides the screen: the surroundings
// (a file, a page's storage) keep it, the application only hands it over.
#pragma once

namespace evaluation {

// The answers of a completed evaluation (diagnosis.h).
class GivenAnswers;

class RecordKeeper {
 public:
  virtual ~RecordKeeper() = default;
  // Called before the advice is drawn; returns once the record is kept (or
  // could not be), and never ends or holds up the dialogue beyond that.
  virtual void keep(const GivenAnswers& answers) = 0;
  // Called once the dialogue is over, before the program ends: what was kept
  // but could not go where it belongs yet gets its last chance.
  virtual void settle() {}
};

// Keeps nothing: the dialogue on its own.
class NoRecords final : public RecordKeeper {
 public:
  void keep(const GivenAnswers& /*answers*/) override {}
};

inline RecordKeeper& no_records() {
  static NoRecords none;
  return none;
}

}  // namespace evaluation
