"""The other device of the sync tests: python3-caldav reading and writing a task list.

One JSON request a line on standard input, one JSON answer a line on standard output:
  {"op": "list"}  -> the to-dos, each uid, summary, category, due, completed (0/1), priority and
                     description separated by U+001F, the to-dos by U+001E ("" for none)
  {"op": "add", "uid", "summary", ...}    -> {"ok": true}
  {"op": "edit", "uid", "summary"?, "category"?, "due"?, "completed"?, "priority"?, "description"?} -> {"ok": true}
  {"op": "delete", "uid"}                 -> {"ok": true}
Due dates are seconds since 1970 (UTC). Errors answer {"error": "..."}.
"""
import datetime
import json
import sys

import caldav
import icalendar


def utc(seconds):
    return datetime.datetime.fromtimestamp(seconds, tz=datetime.timezone.utc)


def describe(todo):
    component = todo.icalendar_component
    due = component.get("due")
    categories = component.get("categories")
    category = None
    if categories is not None:
        names = categories.cats if hasattr(categories, "cats") else [str(categories)]
        category = str(names[0]) if names else None
    return {
        "uid": str(component.get("uid")),
        "summary": str(component.get("summary", "")),
        "category": category,
        "due": due.dt.timestamp() if due is not None else None,
        "completed": str(component.get("status", "")) == "COMPLETED",
        "priority": int(component.get("priority", 0)),
        "description": str(component.get("description")) if component.get("description") is not None else None,
    }


def stamp(component):
    now = datetime.datetime.now(tz=datetime.timezone.utc).replace(microsecond=0)
    for name in ("last-modified", "dtstamp"):
        if name in component:
            del component[name]
    component.add("last-modified", now)
    component.add("dtstamp", now)


def apply(component, request):
    if "summary" in request:
        if "summary" in component:
            del component["summary"]
        component.add("summary", request["summary"])
    if "category" in request:
        if "categories" in component:
            del component["categories"]
        if request["category"]:
            component.add("categories", [request["category"]])
    if "due" in request:
        if "due" in component:
            del component["due"]
        if request["due"] is not None:
            component.add("due", utc(request["due"]))
    if "completed" in request:
        for name in ("status", "completed", "percent-complete"):
            if name in component:
                del component[name]
        if request["completed"]:
            component.add("status", "COMPLETED")
            component.add("completed", datetime.datetime.now(tz=datetime.timezone.utc).replace(microsecond=0))
        else:
            component.add("status", "NEEDS-ACTION")
    if "priority" in request:
        if "priority" in component:
            del component["priority"]
        component.add("priority", request["priority"])
    if "description" in request:
        if "description" in component:
            del component["description"]
        component.add("description", request["description"])
    stamp(component)


def find(calendar, uid):
    for todo in calendar.todos(include_completed=True):
        if str(todo.icalendar_component.get("uid")) == uid:
            return todo
    return None


def main():
    url = sys.argv[1]
    user = sys.argv[2] if len(sys.argv) > 2 else None
    password = sys.argv[3] if len(sys.argv) > 3 else None
    client = caldav.DAVClient(url=url, username=user, password=password)
    calendar = caldav.Calendar(client=client, url=url)
    for line in sys.stdin:
        try:
            request = json.loads(line)
            op = request["op"]
            if op == "list":
                records = []
                for todo in calendar.todos(include_completed=True):
                    d = describe(todo)
                    fields = [d["uid"], d["summary"], d["category"] or "", "" if d["due"] is None else repr(d["due"]),
                              "1" if d["completed"] else "0", str(d["priority"]), d["description"] or ""]
                    records.append("\x1f".join(fields))
                sys.stdout.write("\x1e".join(records).replace("\n", "\\n") + "\n")
                sys.stdout.flush()
                continue
            elif op == "add":
                todo = icalendar.Todo()
                todo.add("uid", request["uid"])
                apply(todo, request)
                body = icalendar.Calendar()
                body.add("prodid", "-//Peer//caldav tests//EN")
                body.add("version", "2.0")
                body.add_component(todo)
                calendar.save_todo(body.to_ical().decode())
                answer = {"ok": True}
            elif op == "edit":
                todo = find(calendar, request["uid"])
                if todo is None:
                    answer = {"error": "no such to-do"}
                else:
                    apply(todo.icalendar_component, request)
                    todo.save()
                    answer = {"ok": True}
            elif op == "delete":
                todo = find(calendar, request["uid"])
                if todo is None:
                    answer = {"error": "no such to-do"}
                else:
                    todo.delete()
                    answer = {"ok": True}
            else:
                answer = {"error": "unknown op " + op}
        except Exception as error:  # the test reads what went wrong
            answer = {"error": repr(error)}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


main()
