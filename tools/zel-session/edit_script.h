// --edit-script for zel-session: opens the settings editor on a session as
// Edit Settings does and drives it from a file of steps, one per line, acting
// as a user would (a hidden or disabled control fails the step):
//   row N                  selects row N of the configuration list
//   page N                 shows page N
//   set OBJECT VALUE       a line edit's text (the rest of the line); a check
//                          box or radio button 1 or 0; a list's row by its
//                          exact text or #N; a spin box's value; in a
//                          frame of buttons (colorSelectFrame) clicks the
//                          button of id N
//   click OBJECT           clicks a button
//   answer yes|no          answers the next question box (Overwrite is yes,
//                          Cancel no, where a file changed elsewhere)
//   choose PATH            answers the next file or folder dialog
//   rows                   prints "row N LABEL" (the label's rich text)
//   show                   prints "OBJECT VALUE" for each control of the
//                          page shown, "(hidden)" and "(disabled)" marked;
//                          a frame of buttons shows the checked id
//   clipboard              prints "clipboard: TEXT"
//   wait-keygen SEC        waits until no key pair is being generated
//   wait-file PATH         waits until PATH exists (another program's go-
//                          ahead while the editor is open); the step fails
//                          after two minutes
//   end apply|connect|cancel|escape|close
// Empty lines and lines starting with "#" are skipped. Values print with C
// escapes. Other message boxes, those the end step opens included, print as
// "message: TITLE: TEXT" on standard error and close with their default
// button.
#pragma once

#include <string>
#include <vector>

struct app_s;

class EditScript {
public:
    // False, with the reason in *error, when the file cannot be read or a
    // line is no step; the last step must be an "end".
    bool load(const char *path, std::string *error);
    // Opens the editor on app, runs the steps while it is open and lets the
    // session core act on its result. 0 when every step ran, 4 when one
    // failed (the editor is then cancelled), 3 when "wait-keygen" timed out.
    int run(app_s *app);
    // An editor is open under a script: message boxes are the script's.
    static bool running();

    struct Line {
        int number;
        std::string verb;
        std::string object;
        std::string value;
    };

private:
    std::vector<Line> m_lines;
};
