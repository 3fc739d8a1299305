# Package of the add-on's tree (staged with the compiled modules).
