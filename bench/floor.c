/* The floor the program's start-up is measured against: the least a program
 * can do to show the same screen. It takes single keys from the terminal as
 * the program does, writes the bytes the program writes up to its menu
 * prompt (captured from it while building), then echoes each key until
 * Ctrl-C or the end of input. */
#include <termios.h>
#include <unistd.h>

#include "menu_bytes.h"

int main(void) {
  struct termios found;
  const int is_terminal = tcgetattr(STDIN_FILENO, &found) == 0;
  if (is_terminal) {
    struct termios single_keys = found;
    single_keys.c_lflag &= (tcflag_t) ~(ICANON | ECHO);
    /* The bytes carry their own CR LF, as the program's do. */
    single_keys.c_oflag &= (tcflag_t)~OPOST;
    single_keys.c_cc[VMIN] = 1;
    single_keys.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &single_keys);
  }
  if (write(STDOUT_FILENO, kMenuBytes, sizeof kMenuBytes) != (ssize_t)sizeof kMenuBytes) return 1;
  char key;
  while (read(STDIN_FILENO, &key, 1) == 1 && key != 3) {
    if (write(STDOUT_FILENO, &key, 1) != 1) break;
  }
  if (is_terminal) tcsetattr(STDIN_FILENO, TCSANOW, &found);
  return 0;
}
