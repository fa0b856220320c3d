// velmorcron-mail: the mail helper. velmorCron and velmorcrond start it for each dialogue with a mail
// server and write the request to its standard input; it is no program for users to start.
#include "vmc_mailhelper.h"

#include <unistd.h>

int main() {
    return vmc::ServeMailDialogue(STDIN_FILENO, STDOUT_FILENO);
}
