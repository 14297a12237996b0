// A program file without a version record, for the About box tests.
int main() {
    return 0;
}
