// The screens of the evaluation. Each screen operation does its work and
// returns the screen that comes next; the main loop makes the hand-over, so
// no screen ever runs inside another one.
#pragma once

namespace evaluation {

enum class Screen {
  Start,          // begin_cycle
  OpeningMenu,    // show_opening_menu
  MenuPrompt,     // read_menu_choice
  TableScreen,    // show_correspondence_table
  Questionnaire,  // run_questionnaire
  Diagnosis,      // run_diagnosis
  ReturnPrompt,   // show_return_prompt
  Leaving,        // leave_program
  Ended,          // the process ends with exit status 0
};

}  // namespace evaluation
