/*
 * Drives the program as a state machine: run_screen maps each Screen value to the function that
 * performs it, and the value returned picks the next step. run_evaluation repeats this until
 * Ended, then closes the records and the program.
 */
#include "evaluation/main_loop.h"

#include "evaluation/correspondence_table.h"
#include "evaluation/diagnosis.h"
#include "evaluation/leaving.h"
#include "evaluation/opening_menu.h"
#include "evaluation/questionnaire.h"
#include "evaluation/return_prompt.h"

namespace evaluation {

Screen run_screen(console::Console& console, Screen screen, RecordKeeper& records) {
  switch (screen) {
    case Screen::Start:
      return begin_cycle(console);
    case Screen::OpeningMenu:
      return show_opening_menu(console);
    case Screen::MenuPrompt:
      return read_menu_choice(console);
    case Screen::TableScreen:
      return show_correspondence_table(console);
    case Screen::Questionnaire:
      return run_questionnaire(console);
    case Screen::Diagnosis:
      return run_diagnosis(console, records);
    case Screen::ReturnPrompt:
      return show_return_prompt(console);
    case Screen::Leaving:
      return leave_program(console);
    case Screen::Ended:
      break;
  }
  // Reached only through Ended, which runs nothing and maps to itself.
  return Screen::Ended;
}

void run_evaluation(console::Console& console, RecordKeeper& records) {
  Screen screen = Screen::Start;
  while (screen != Screen::Ended) screen = run_screen(console, screen, records);
  // Must come before end_program, which does not return, or the keeper would lose its last chance
  // to store what is still waiting.
  records.settle();
  console.end_program(0);
}

}  // namespace evaluation
