#pragma once
// A shared flag; the app's one instance is the signed-in flag (fields `userAuthenticated`).

class BooleanVariable {
public:
    bool BoolVar() const { return boolVar; }
    void BoolVar(bool value) { boolVar = value; }

private:
    bool boolVar = false;
};
