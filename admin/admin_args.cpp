// The command line of zevozivu-admin:
//   zevozivu-admin [-C FILE] COMMAND [ARGUMENT ...] [--operator NAME] [--reason TEXT]
// Options may stand anywhere; "--" ends them, so that a name may start with
// "-".  Each command takes its own number of arguments and options.
#include "admin/admin.h"

#include <cstdio>
#include <cstring>

// What each command takes.
struct Command_Form {
    const char *name;
    int min_args, max_args;
    bool takes_operator, needs_operator, takes_reason;
};

static const Command_Form Forms[] = {
    {"check", 0, 0, false, false, false},
    {"new-base", 0, 1, false, false, false},
    {"history", 1, 1, true, false, false},
    {"recent", 0, 1, true, false, false},
    {"set", 2, 2, true, true, true},
};

static const Command_Form *form_of(const char *name)
{
    for (const Command_Form &form : Forms)
        if (strcmp(form.name, name) == 0) return &form;
    return nullptr;
}

// An option that takes a value: "--name VALUE" or "--name=VALUE".  Returns
// 1 when argv[*i] is the option (its value in *value, *i moved past it), 0
// when it is another, -1 when its value is missing.
static int option_value(int argc, char **argv, int *i, const char *name, const char **value)
{
    const char *word = argv[*i];
    const size_t length = strlen(name);
    if (strncmp(word, name, length) != 0) return 0;
    if (word[length] == '=') {
        *value = word + length + 1;
        return 1;
    }
    if (word[length] != 0) return 0;
    if (*i + 1 >= argc) return -1;
    *value = argv[++*i];
    return 1;
}

static int usage(char *why, size_t cap, const char *text, const char *word = "")
{
    snprintf(why, cap, "%s%s (see zevozivu-admin --help)", text, word);
    return ADMIN_USAGE;
}

// Whether the command's arguments and options fit its form.
static int check_form(const AdminArgs &args, char *why, size_t cap)
{
    const Command_Form *form = form_of(args.command);
    if (!form) return usage(why, cap, "unknown command: ", args.command);
    if (args.count < form->min_args) return usage(why, cap, "too few arguments for ", form->name);
    if (args.count > form->max_args) return usage(why, cap, "too many arguments for ", form->name);
    if (args.operator_name && !form->takes_operator)
        return usage(why, cap, "--operator does not go with ", form->name);
    if (!args.operator_name && form->needs_operator)
        return usage(why, cap, "--operator NAME is needed by ", form->name);
    if (args.reason && !form->takes_reason)
        return usage(why, cap, "--reason does not go with ", form->name);
    return ADMIN_DONE;
}

int Admin_Parse_Args(int argc, char **argv, AdminArgs *args, char *why, size_t cap)
{
    memset(args, 0, sizeof *args);
    why[0] = 0;
    bool options_end = false;
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        if (!options_end && word[0] == '-' && word[1] != 0) {
            if (strcmp(word, "--") == 0) {
                options_end = true;
                continue;
            }
            if (strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0) {
                args->help = true;
                continue;
            }
            const struct {
                const char *name;
                const char **value;
            } valued[] = {{"-C", &args->config},
                          {"--config", &args->config},
                          {"--operator", &args->operator_name},
                          {"--reason", &args->reason}};
            int found = 0;
            for (const auto &option : valued) {
                found = option_value(argc, argv, &i, option.name, option.value);
                if (found < 0) return usage(why, cap, "a value is needed after ", option.name);
                if (found) break;
            }
            if (!found) return usage(why, cap, "unknown option: ", word);
            continue;
        }
        if (!args->command) {
            args->command = word;
        } else {
            if (args->count == ADMIN_ARGS_MAX) return usage(why, cap, "too many arguments");
            args->arg[args->count++] = word;
        }
    }
    if (args->help) return ADMIN_DONE;
    if (!args->command) return usage(why, cap, "no command given");
    return check_form(*args, why, cap);
}
