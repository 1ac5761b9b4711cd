// The constants the unit tests run the page's modules with
// (shared_stand_in.mjs): the page's own come from the program when it is
// built.
export const kColumns = 80;
export const kRows = 25;
export const kQuestionCount = 5;
export const kLongestKeySequence = 32;
export const kTypedAheadKeys = 1 << 20;
export const kPauseStepMs = 15;
export const kTimeStampForm = '0000-00-00T00:00:00+00:00';
