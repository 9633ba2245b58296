"""The docs test's code: README.md beside this file names each module's job."""
