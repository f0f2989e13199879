// The form cycle, the write and the dependent updates.
//
// One pass of the cycle:
//   top      G_MESSAGE centred in its 30 characters; the display fields
//            shown (not while an automatic completion run moves forward)
//   accept   Ctrl+Esc leaves at once; any completed field sets G_MESSAGE
//            from G_ACTION; Ctrl+Enter starts an automatic completion run
//   handle   first-field stop: Esc leaves, a delete goes to the confirmation
//            completion field: the write
//            confirmation field: Enter (or a run) confirms, other keys beep
//            a data field: its handler, if the form has one

#include "form_engine/engine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "state/globals.h"
#include "store/rules.h"

namespace forms {
namespace {

constexpr int kMessageWidth = static_cast<int>(decltype(G_MESSAGE)::size());

// The form being run, innermost first: its saved values.
struct Active {
  const Form* form;
  std::vector<std::string> saved;
  Active* outer;
  bool leaving = false;  // a handler asked the form to return
};
Active* g_active = nullptr;

// The form's fields by number, as the accept cycle tells them, bound by name
// once its screen is open.
struct Fields {
  int first = 0;       // the first-field stop
  int first_data = 0;  // the field after it
  int completion = 0;
  int confirmation = 0;  // 0: none (a lookup)
  struct Bound {
    int field;
    void (*run)();
  };
  std::vector<Bound> handlers;
};

Fields bind(const Form& form) {
  Fields f;
  f.first = screen::named_field(kFirstStop);
  f.first_data = f.first + 1;
  f.completion = screen::named_field(kCompletion);
  if (!form.lookup) f.confirmation = screen::named_field(kConfirmation);
  for (const FieldHandler& h : form.handlers) f.handlers.push_back({screen::named_field(h.field), h.run});
  return f;
}

void message_from_action() {
  switch (G_ACTION) {
    case action::kAdd:
      G_MESSAGE = "Record will be Added";
      break;
    case action::kChange:
      G_MESSAGE = "Record will be Changed";
      break;
    case action::kDelete:
      G_MESSAGE = "Press Enter to Delete";
      break;
    default:
      break;
  }
}

std::string_view operation(const Form& form, int request) {
  return request >= action::kAdd && request <= action::kDelete
             ? form.operations[static_cast<std::size_t>(request - action::kAdd)]
             : "";
}

void stop_with(std::string_view text, std::string_view op, std::string_view reason) {
  screen::stop("Error: " + std::string(text) + " " + std::string(op), reason);
}

// After a rename or a delete: each membership of the record, in the order of
// the dependents' key, gets the new name or is deleted. The first that fails
// ends the visit: its error code is returned (0 when all followed) and its
// text is left in store::error(), and the caller rolls the whole write back,
// so that no membership is left with a name its record no longer bears.
int update_dependents(const Form& form, int request) {
  if (!form.dependents) return store::kOk;
  const Dependents& d = *form.dependents;
  store::File& file = d.key.file();
  const bool renamed = request == action::kChange && d.name.text() != saved(d.name);
  if (request != action::kDelete && !renamed) return store::kOk;
  const std::string name = d.name.text();
  const std::int64_t owner = d.owner.number_value();
  store::clear(file, -1);
  d.number.set_number(owner);
  store::set(d.key, d.key);
  while (!store::eof(file)) {
    store::next(file);
    // A read that failed; the end of the file, which eof() did not see,
    // ends the visit as the end does.
    if (!store::ok()) {
      if (store::end_of_data()) break;
      return store::errorcode();
    }
    if (d.number.number_value() != owner) break;
    if (request == action::kDelete) {
      store::erase(file);
    } else {
      d.copy.set_text(name);
      store::put(file);
    }
    if (store::errorcode() != store::kOk) return store::errorcode();
  }
  return store::kOk;
}

// The field of the form's screen with this number (entry, menu, point and
// pause fields counted), or null.
const screen::Item* field_item(const screen::Screen& s, int n) {
  int k = 0;
  for (const screen::Item& it : s.items) {
    if (it.kind == screen::Kind::Entry || it.kind == screen::Kind::Menu || it.kind == screen::Kind::Point ||
        it.kind == screen::Kind::Pause) {
      if (++k == n) return &it;
    }
  }
  return nullptr;
}

// The completion field's handler. Returns true when the form is to return.
bool write(const Form& form, const Fields& fields) {
  const int request = G_ACTION;
  const std::string_view op = operation(form, request);
  if (form.transaction) {
    store::rollback(kLog);  // what an interrupted run left half done
    store::begin_transaction(kLog);
    if (store::errorcode() != store::kOk) {
      // Without its log the write could not be undone: it is not made.
      stop_with(store::error(), op, store::detail());
      G_ACTION = action::kNone;
      return true;
    }
  }
  // A record that breaks the rules of what a record may hold is never
  // written (the fields refuse such text as it is typed; this is for a value
  // no field shows, or one read so from the files).
  if (request == action::kAdd || request == action::kChange) {
    if (const auto faults = store::rules::faults(form.file->decl(), form.file->record()); !faults.empty()) {
      if (form.transaction) store::rollback(kLog);
      stop_with(faults.front(), op, "");
      G_ACTION = action::kNone;
      return true;
    }
  }
  const std::uint32_t current = store::pointer(*form.file);
  switch (request) {
    case action::kAdd:
      store::add(*form.file);
      break;
    case action::kChange:
      store::put(*form.file);
      break;
    case action::kDelete:
      store::erase(*form.file);
      break;
    default:
      break;
  }
  const int code = store::errorcode();
  const std::string text(store::error());
  const std::string reason(store::detail());  // the roll-back below clears it
  if (code == store::kDuplicateKey) {
    if (form.transaction) store::rollback(kLog);
    G_MESSAGE = text;
    screen::select(fields.first_data);
    return false;
  }
  if (code != store::kOk) {
    if (form.transaction) store::rollback(kLog);
    stop_with(text, op, reason);
  } else {
    if (const int dep = update_dependents(form, request); dep != store::kOk) {
      // A membership that cannot follow (a rename that would give one member
      // two committees of one 50-character name, or two members of one name
      // on a committee): the whole write is undone, and refused as a write
      // of a duplicate key is.
      const std::string dep_text(store::error()), dep_reason(store::detail());
      // The roll back leaves no record current: the record is made current
      // again with the values the user gave kept, so that the next write
      // rewrites it.
      const std::vector<char> given(form.file->record().begin(), form.file->record().end());
      store::rollback(kLog);
      if (current != 0) store::get(*form.file, current);
      std::copy(given.begin(), given.end(), form.file->record().begin());
      if (dep == store::kDuplicateKey) {
        G_MESSAGE = dep_text;
        screen::select(fields.first_data);
        return false;
      }
      stop_with(dep_text, op, dep_reason);
      G_ACTION = action::kNone;
      return true;
    }
  }
  if (form.transaction) {
    store::commit();
    // A commit that fails has undone the whole transaction: say so.
    if (store::errorcode() != store::kOk) stop_with(store::error(), op, store::detail());
  }
  G_ACTION = action::kNone;
  return true;
}

// ---- Lookups -------------------------------------------------------------------

const Lookup* g_lookup = nullptr;  // the lookup being run, innermost

void show_number(const Lookup& l, std::int64_t n) {
  std::string s = std::to_string(n);
  if (s.size() < l.shown.size()) s.insert(0, l.shown.size() - s.size(), ' ');
  std::fill(l.shown.begin(), l.shown.end(), ' ');
  std::copy_n(s.begin(), std::min(s.size(), l.shown.size()), l.shown.begin());
}

void lookup_field() {
  const Lookup& l = *g_lookup;
  const store::FieldRef number = store::components(l.number_key).front();
  number.set_number(l.number);
  store::get(l.number_key.file(), l.number_key);  // the list opens on the record picked last, if there is one
  if (!pick(l.list)) return;
  l.number = static_cast<std::int32_t>(number.number_value());
  show_number(l, l.number);
  screen::display(l.shown);
}

}  // namespace

void leave() {
  if (g_active != nullptr) g_active->leaving = true;
}

bool pick(screen::Procedure list) {
  const std::int16_t saved = G_ACTION;
  G_ACTION = action::kSelect;
  list();
  const bool picked = G_ACTION == action::kNone;
  G_ACTION = saved;
  if (!picked) leave();
  return picked;
}

void refuse() {
  screen::select_current();
  screen::beep();
}

std::string saved(const store::FieldRef& field) {
  if (g_active != nullptr) {
    const std::vector<store::FieldRef>& fields = g_active->form->saved;
    for (std::size_t i = 0; i < fields.size() && i < g_active->saved.size(); ++i)
      if (fields[i] == field) return g_active->saved[i];
  }
  return std::string(field.length(), ' ');
}

void run(const Form& form) {
  const screen::Screen& s = form.screen();
  Active active{&form, {}, g_active};
  g_active = &active;
  struct Pop {
    Active& a;
    ~Pop() { g_active = a.outer; }
  } pop{active};

  screen::Window window(s);
  const Fields fields = bind(form);
  screen::hide_cursor();
  if (G_ACTION == action::kAdd && form.add_preset != nullptr) form.add_preset();
  if (G_ACTION == action::kChange)
    for (const store::FieldRef& f : form.saved) active.saved.push_back(f.text());
  screen::display();

  // The form cycle on the one accept cycle: at the top of every pass the
  // message line (centred, and refreshed unless an automatic completion run
  // is moving forward); after every accept the message from G_ACTION, then
  // the handler of the field that completed. (A Ctrl+Enter pass only starts
  // the run: its first field sets the message as every field does.)
  screen::PassOptions options;
  auto top = [&] {
    if (!form.lookup) G_MESSAGE = screen::center(G_MESSAGE.str(), kMessageWidth);
    const bool run_forward =
        screen::field() > fields.first && screen::keycode() == 0 && screen::next_field() > screen::field();
    if (!run_forward) {
      if (form.refresh != nullptr) form.refresh();
      screen::display_fields();
    }
  };
  auto handle = [&] {
    if (!form.lookup) message_from_action();
    const int n = screen::field();
    const int k = screen::keycode();
    if (n == fields.first) {
      if (k == key::Esc) return screen::Step::kReturn;
      if (G_ACTION == action::kDelete && !form.lookup) screen::select(fields.confirmation);
    } else if (n == fields.completion) {
      if (form.lookup) {
        G_ACTION = action::kNone;
        return screen::Step::kReturn;
      }
      if (write(form, fields)) return screen::Step::kReturn;
    } else if (n == fields.confirmation) {
      if (k == key::Enter || k == 0) {
        screen::select(fields.completion);
      } else {
        screen::beep();
        screen::select(fields.confirmation);
      }
    } else {
      // Text that a record cannot hold (a control byte, typed as the
      // glyph that shows it) is refused in the field, as bad input is.
      if (const screen::Item* it = field_item(s, n);
          it != nullptr && !form.lookup && store::rules::unstorable_byte(it->var) >= 0) {
        refuse();
        return screen::Step::kGoOn;
      }
      for (const Fields::Bound& h : fields.handlers)
        if (h.field == n) h.run();
      if (active.leaving) return screen::Step::kReturn;
    }
    return screen::Step::kGoOn;
  };
  screen::cycle(options, top, handle);
}

void run(const Lookup& lookup) {
  struct Innermost {
    const Lookup* outer = g_lookup;
    ~Innermost() { g_lookup = outer; }
  } innermost;
  g_lookup = &lookup;
  const Form form = {
      .screen = lookup.screen,
      .handlers = {{kLookupField, lookup_field}},
      .refresh = [] { show_number(*g_lookup, g_lookup->number); },
      .lookup = true,
  };
  run(form);
}

}  // namespace forms
